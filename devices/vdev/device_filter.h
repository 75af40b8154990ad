// The virtual device filter. Bound through a device moniker it reads which fixture device it
// is from the moniker's property bag (IPersistPropertyBag::Load) and builds that device's
// pins in the row's order. A live source: it delivers only while running. A camera also
// offers its picture controls: IAMVideoProcAmp, IAMVideoControl, the same controls through
// IKsPropertySet (PROPSETID_VIDCAP_VIDEOPROCAMP) and a property page for them.
#pragma once

#include <memory>
#include <vector>

#include "filterkit/filter.h"

namespace tolvi::devices {

class CameraControls;
class CapturePin;
class FaultSwitch;
class VideoPin;
struct DeviceRow;

class DeviceFilter final : public filterkit::Filter,
                           public IPersistPropertyBag,
                           public IAMFilterMiscFlags,
                           public IAMVideoProcAmp,
                           public IAMVideoControl,
                           public IKsPropertySet,
                           public ISpecifyPropertyPages {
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
    // IAMVideoProcAmp (cameras)
    HRESULT STDMETHODCALLTYPE GetRange(long property, long* min, long* max, long* step, long* defaultValue,
                                       long* capsFlags) override;
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) override;
    HRESULT STDMETHODCALLTYPE Get(long property, long* value, long* flags) override;
    // IAMVideoControl (cameras)
    HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, long* caps) override;
    HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, long mode) override;
    HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, long* mode) override;
    HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin* pin, LONGLONG* frameInterval) override;
    HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin* pin, long index, SIZE dimensions,
                                                       LONGLONG* frameInterval) override;
    HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin* pin, long index, SIZE dimensions, long* count,
                                               LONGLONG** frameIntervals) override;
    // IKsPropertySet (cameras: PROPSETID_VIDCAP_VIDEOPROCAMP)
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                                  DWORD dataSize) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                                  DWORD dataSize, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
    // ISpecifyPropertyPages (cameras)
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnRun(REFERENCE_TIME start) override;
    HRESULT OnStop() override;

private:
    void Build(const DeviceRow& device, size_t index);
    VideoPin* FindVideoPin(IPin* pin) const;

    bool loaded_ = false;
    std::unique_ptr<FaultSwitch> faults_;     // made with the pins; they use it
    std::unique_ptr<CameraControls> camera_;  // cameras only
    std::vector<CapturePin*> capture_pins_;   // owned by the filter's pin list
    std::vector<VideoPin*> video_pins_;       // the same
};

}  // namespace tolvi::devices
