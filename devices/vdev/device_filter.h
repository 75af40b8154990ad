// The virtual device filter. Bound through a device moniker it reads which fixture device it
// is from the moniker's property bag (IPersistPropertyBag::Load) and builds that device's
// pins in the row's order. A live source: it delivers only while running.
#pragma once

#include <memory>
#include <vector>

#include "filterkit/filter.h"

namespace tolvi::devices {

class CapturePin;
class FaultSwitch;
struct DeviceRow;

class DeviceFilter final : public filterkit::Filter, public IPersistPropertyBag, public IAMFilterMiscFlags {
public:
    DeviceFilter();
    ~DeviceFilter() override;

    FILTERKIT_FORWARD_IUNKNOWN(Filter)
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return Filter::GetClassID(clsid); }

    // IPersistPropertyBag
    HRESULT STDMETHODCALLTYPE InitNew() override;
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnRun(REFERENCE_TIME start) override;
    HRESULT OnStop() override;

private:
    void Build(const DeviceRow& device, size_t index);

    bool loaded_ = false;
    std::unique_ptr<FaultSwitch> faults_;    // made with the pins; they use it
    std::vector<CapturePin*> capture_pins_;  // owned by the filter's pin list
};

}  // namespace tolvi::devices
