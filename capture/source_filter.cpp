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
    last_bind_result_ = E_POINTER;
    if (display_name_.empty()) return filter;
    ComPtr<IBindCtx> context;
    if (FAILED(last_bind_result_ = CreateBindCtx(0, &context))) return filter;
    ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    last_bind_result_ = MkParseDisplayName(context.Get(), display_name_.c_str(), &eaten, &moniker);
    if (FAILED(last_bind_result_) || !moniker) return filter;
    last_bind_result_ =
        moniker->BindToObject(context.Get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    if (FAILED(last_bind_result_) || !filter) {
        filter.Reset();
        if (SUCCEEDED(last_bind_result_)) last_bind_result_ = E_NOINTERFACE;
    }
    return filter;
}

}  // namespace capture
