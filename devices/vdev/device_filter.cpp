#include "device_filter.h"

#include <uuids.h>

#include <memory>

#include "audio_pin.h"
#include "fault_switch.h"
#include "input_pins.h"
#include "tolvi_devices/registration.h"
#include "video_pin.h"

namespace tolvi::devices {

DeviceFilter::DeviceFilter() : Filter(CLSID_TolviVirtualDevice) { SetLiveSource(true); }

// The filter base stops a filter whose last reference goes; this makes sure no streaming
// thread outlives the fault switch, whatever the state.
DeviceFilter::~DeviceFilter() {
    for (CapturePin* pin : capture_pins_) pin->StopStreaming();
}

HRESULT DeviceFilter::Create(IUnknown*, REFIID riid, void** ppv) {
    auto filter = filterkit::MakeComObject<DeviceFilter>();
    if (!filter) return E_OUTOFMEMORY;
    return filter->QueryInterface(riid, ppv);
}

HRESULT DeviceFilter::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IPersistPropertyBag)
        return filterkit::ReturnInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return filterkit::ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return Filter::QueryExtraInterface(riid, ppv);
}

HRESULT DeviceFilter::InitNew() { return S_OK; }

HRESULT DeviceFilter::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag) return E_POINTER;
    std::lock_guard lock(StateLock());
    if (loaded_) return E_UNEXPECTED;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    HRESULT hr = bag->Read(kDeviceProperty, &value, nullptr);
    if (FAILED(hr)) return hr;
    std::optional<DeviceIdentity> id;
    if (value.vt == VT_BSTR && value.bstrVal) id = ParseIdentity(value.bstrVal);
    VariantClear(&value);
    if (!id) return E_FAIL;
    Build(FindFixtureSet(id->set)->devices[id->index], id->index);
    loaded_ = true;
    return S_OK;
}

HRESULT DeviceFilter::Save(IPropertyBag*, BOOL, BOOL) { return E_NOTIMPL; }

ULONG DeviceFilter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

void DeviceFilter::Build(const DeviceRow& device, size_t index) {
    const std::wstring instance = InstanceName(index);
    faults_ = std::make_unique<FaultSwitch>(*this, instance);
    for (const auto& row : device.pins) {
        switch (row.kind) {
            case PinKind::VideoCapture:
            case PinKind::VideoPreview: {
                const GUID& category = row.kind == PinKind::VideoCapture ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW;
                auto pin = std::make_unique<VideoPin>(*this, row.name, category, VideoFormats(row.formats), *faults_);
                capture_pins_.push_back(pin.get());
                AddPin(std::move(pin));
                break;
            }
            case PinKind::AudioCapture: {
                auto pin = std::make_unique<AudioPin>(*this, row.name, row.formats, *faults_);
                capture_pins_.push_back(pin.get());
                AddPin(std::move(pin));
                break;
            }
            case PinKind::VideoInput:
                AddPin(std::make_unique<VideoInputPin>(*this, row.name));
                break;
            case PinKind::AudioLine:
                AddPin(std::make_unique<AudioLinePin>(*this, row.name, instance, row.line_enabled, row.has_mixer));
                break;
        }
    }
}

HRESULT DeviceFilter::OnPause(FILTER_STATE previous) {
    if (previous == State_Stopped && faults_) faults_->Rearm();
    for (CapturePin* pin : capture_pins_) {
        if (previous == State_Stopped)
            pin->StartStreaming();
        else
            pin->PauseStreaming();
    }
    return S_OK;
}

HRESULT DeviceFilter::OnRun(REFERENCE_TIME start) {
    const auto clock = Clock();
    for (CapturePin* pin : capture_pins_) pin->RunStreaming(start, clock.Get());
    return S_OK;
}

HRESULT DeviceFilter::OnStop() {
    for (CapturePin* pin : capture_pins_) pin->StopStreaming();
    return S_OK;
}

}  // namespace tolvi::devices
