#pragma once
// The pins of a filter in the filter's own order, with their names, directions and categories.
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>

namespace capture {

using Microsoft::WRL::ComPtr;

struct TPinInfo {
    std::wstring Name;  // PIN_INFO's achName, up to its first NUL
    PIN_DIRECTION Direction = PINDIR_INPUT;
};

class TPinList {
public:
    explicit TPinList(IBaseFilter* filter);

    int Count() const { return static_cast<int>(pins_.size()); }
    // Raise "List index out of bounds (%d)" outside the list.
    IPin* Items(int index) const;
    IPin* First() const { return Items(0); }
    // The first pin of that direction; null when the filter has none.
    IPin* FirstWithDirection(PIN_DIRECTION direction) const;
    TPinInfo PinInfo(int index) const;
    std::wstring Name(int index) const { return PinInfo(index).Name; }
    PIN_DIRECTION Direction(int index) const;
    // The pin's category (PIN_CATEGORY_CAPTURE, _PREVIEW, ...), none when the pin tells none.
    std::optional<GUID> Category(int index) const;
    void Delete(int index);

private:
    std::vector<ComPtr<IPin>> pins_;
};

}  // namespace capture
