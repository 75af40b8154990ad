#pragma once
// The devices of one system device category (video input, audio input, ...) in the system
// device enumerator's order: friendly names, class identifiers, monikers and their display
// names, and the bound filter of each.
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace capture {

using Microsoft::WRL::ComPtr;

struct TFilterInfo {
    std::wstring FriendlyName;  // cut after its 255th character
    GUID ClassId{};             // the "CLSID" property, the null GUID when the device has none
    std::wstring DisplayName;   // the moniker's display name: what a source stores as its device
};

class TSysDevEnum {
public:
    TSysDevEnum() = default;
    explicit TSysDevEnum(const GUID& category) { SelectCategory(category); }

    // Enumerates category afresh. A category the enumerator cannot list, or that holds no
    // device, gives an empty list.
    // At most kMaxCount devices are listed.
    void SelectCategory(const GUID& category);
    // The same from a moniker enumerator of category (null: no device); an enumerator that
    // never ends is left after kMaxCount devices.
    void LoadFrom(const GUID& category, IEnumMoniker* monikers);
    // The last listing stopped at kMaxCount while the enumerator had more.
    bool MoreNotListed() const { return moreNotListed_; }
    static constexpr int kMaxCount = 256;
    const GUID& Category() const { return category_; }

    int CountFilters() const { return static_cast<int>(devices_.size()); }
    // Raises "List index out of bounds (%d)" outside the list.
    const TFilterInfo& Filters(int index) const;
    // Null outside the list.
    ComPtr<IMoniker> GetMoniker(int index) const;
    // The device's filter, bound now; null outside the list or when binding fails.
    ComPtr<IBaseFilter> GetBaseFilter(int index) const;

    static constexpr size_t kMaxNameLength = 255;

private:
    struct Device {
        TFilterInfo info;
        ComPtr<IMoniker> moniker;
    };
    GUID category_{};
    std::vector<Device> devices_;
    bool moreNotListed_ = false;
};

}  // namespace capture
