#include "source_filter.h"

#include <objbase.h>

namespace capture {

void TBaseFilter::SetMoniker(IMoniker* moniker) {
    display_name_.clear();
    if (!moniker) return;
    LPOLESTR name = nullptr;
    if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name) display_name_ = name;
    if (name) CoTaskMemFree(name);
}

ComPtr<IBaseFilter> TBaseFilter::CreateFilter() const {
    ComPtr<IBaseFilter> filter;
    if (display_name_.empty()) return filter;
    ComPtr<IBindCtx> context;
    if (FAILED(CreateBindCtx(0, &context))) return filter;
    ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    if (FAILED(MkParseDisplayName(context.Get(), display_name_.c_str(), &eaten, &moniker)) || !moniker) return filter;
    if (FAILED(moniker->BindToObject(context.Get(), nullptr, IID_IBaseFilter,
                                     reinterpret_cast<void**>(filter.GetAddressOf()))))
        filter.Reset();
    return filter;
}

}  // namespace capture
