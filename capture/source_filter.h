#pragma once
// The source filter component: stands for a capture device, kept as its moniker's display
// name (the device data). Each activation of its graph binds a new filter from it.
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>
#include <utility>

#include "graph_component.h"

namespace capture {

using Microsoft::WRL::ComPtr;

// A device's data: the display name of its moniker ("@device:sw:{category}\instance").
class TBaseFilter {
public:
    // Stores the moniker's display name; null empties the data. Only stored: the filter is
    // made when the graph becomes active.
    void SetMoniker(IMoniker* moniker);
    void SetDisplayName(std::wstring name) { display_name_ = std::move(name); }
    const std::wstring& DisplayName() const { return display_name_; }
    bool HasData() const { return !display_name_.empty(); }
    // A new filter bound from the data (MkParseDisplayName, BindToObject); null when
    // there is no data or binding fails.
    ComPtr<IBaseFilter> CreateFilter() const;
    // Why the last CreateFilter gave no filter: the failure of parsing or binding (E_POINTER
    // when there was no data); S_OK when it gave one.
    HRESULT LastBindResult() const { return last_bind_result_; }

private:
    std::wstring display_name_;
    mutable HRESULT last_bind_result_ = S_OK;
};

class TFilter : public TGraphComponent {
public:
    explicit TFilter(std::wstring name) : TGraphComponent(std::move(name)) {}
    TBaseFilter BaseFilter;

protected:
    ComPtr<IBaseFilter> CreateFilterInstance() override { return BaseFilter.CreateFilter(); }
};

}  // namespace capture
