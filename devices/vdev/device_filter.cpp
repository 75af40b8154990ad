#include "device_filter.h"

#include <ksmedia.h>
#include <uuids.h>

#include <memory>

#include "audio_pin.h"
#include "camera_controls.h"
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
    if (camera_) {
        if (riid == IID_IAMVideoProcAmp) return filterkit::ReturnInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
        if (riid == IID_IAMVideoControl) return filterkit::ReturnInterface(static_cast<IAMVideoControl*>(this), ppv);
        if (riid == IID_IKsPropertySet) return filterkit::ReturnInterface(static_cast<IKsPropertySet*>(this), ppv);
        if (riid == IID_ISpecifyPropertyPages)
            return filterkit::ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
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
    if (device.kind == DeviceKind::Camera) camera_ = std::make_unique<CameraControls>(instance);
    // Windows' audio capture filter cannot cue in Paused even with nothing connected; a
    // camera's says so only once its pin is connected.
    if (device.kind == DeviceKind::Microphone) SetLiveSource(true, CannotCue::Always);
    for (const auto& row : device.pins) {
        switch (row.kind) {
            case PinKind::VideoCapture:
            case PinKind::VideoPreview: {
                const GUID& category = row.kind == PinKind::VideoCapture ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW;
                auto pin = std::make_unique<VideoPin>(*this, row.name, category, VideoFormats(row.formats), *faults_,
                                                      *camera_, device.sensor_picture);
                capture_pins_.push_back(pin.get());
                video_pins_.push_back(pin.get());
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

namespace tolvi::devices {
namespace {
// PROPSETID_VIDCAP_VIDEOPROCAMP (its definition is in no import library MinGW-w64 ships).
constexpr GUID kVideoProcAmpPropertySet = {
    0xc6e13360, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};
}  // namespace

VideoPin* DeviceFilter::FindVideoPin(IPin* pin) const {
    for (VideoPin* ours : video_pins_)
        if (static_cast<IPin*>(ours) == pin) return ours;
    return nullptr;
}

HRESULT DeviceFilter::GetRange(long property, long* min, long* max, long* step, long* defaultValue, long* capsFlags) {
    return camera_->GetRange(property, min, max, step, defaultValue, capsFlags);
}

HRESULT DeviceFilter::Set(long property, long value, long flags) { return camera_->Set(property, value, flags); }

HRESULT DeviceFilter::Get(long property, long* value, long* flags) { return camera_->Get(property, value, flags); }

HRESULT DeviceFilter::GetCaps(IPin* pin, long* caps) {
    if (!caps) return E_POINTER;
    if (!FindVideoPin(pin)) return E_INVALIDARG;
    *caps = CameraControls::kFlipCaps;
    return S_OK;
}

HRESULT DeviceFilter::SetMode(IPin* pin, long mode) {
    if (!FindVideoPin(pin)) return E_INVALIDARG;
    return camera_->SetFlipMode(mode);
}

HRESULT DeviceFilter::GetMode(IPin* pin, long* mode) {
    if (!mode) return E_POINTER;
    if (!FindVideoPin(pin)) return E_INVALIDARG;
    *mode = camera_->FlipMode();
    return S_OK;
}

HRESULT DeviceFilter::GetCurrentActualFrameRate(IPin* pin, LONGLONG* frameInterval) {
    if (!frameInterval) return E_POINTER;
    VideoPin* video = FindVideoPin(pin);
    if (!video) return E_INVALIDARG;
    return video->ConnectedFrameInterval(*frameInterval) ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT DeviceFilter::GetMaxAvailableFrameRate(IPin* pin, long index, SIZE dimensions, LONGLONG* frameInterval) {
    if (!frameInterval) return E_POINTER;
    VideoPin* video = FindVideoPin(pin);
    if (!video || !video->FrameIntervalOf(index, dimensions, *frameInterval)) return E_INVALIDARG;
    return S_OK;
}

// Each format has one rate: the list holds its frame interval.
HRESULT DeviceFilter::GetFrameRateList(IPin* pin, long index, SIZE dimensions, long* count, LONGLONG** frameIntervals) {
    if (!count) return E_POINTER;
    VideoPin* video = FindVideoPin(pin);
    LONGLONG interval = 0;
    if (!video || !video->FrameIntervalOf(index, dimensions, interval)) return E_INVALIDARG;
    *count = 1;
    if (!frameIntervals) return S_OK;
    *frameIntervals = static_cast<LONGLONG*>(CoTaskMemAlloc(sizeof(LONGLONG)));
    if (!*frameIntervals) return E_OUTOFMEMORY;
    **frameIntervals = interval;
    return S_OK;
}

// The picture controls as a driver's property set: data is a KSPROPERTY_VIDEOPROCAMP_S.
HRESULT DeviceFilter::Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize) {
    if (set != kVideoProcAmpPropertySet) return E_PROP_SET_UNSUPPORTED;
    if (!FindProcAmpControl(static_cast<long>(id))) return E_PROP_ID_UNSUPPORTED;
    if (!data) return E_POINTER;
    if (dataSize < sizeof(KSPROPERTY_VIDEOPROCAMP_S)) return E_INVALIDARG;
    const auto* value = static_cast<const KSPROPERTY_VIDEOPROCAMP_S*>(data);
    return camera_->Set(static_cast<long>(id), value->Value, static_cast<long>(value->Flags));
}

HRESULT DeviceFilter::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize, DWORD* returned) {
    if (set != kVideoProcAmpPropertySet) return E_PROP_SET_UNSUPPORTED;
    if (!FindProcAmpControl(static_cast<long>(id))) return E_PROP_ID_UNSUPPORTED;
    if (!data) return E_POINTER;
    if (dataSize < sizeof(KSPROPERTY_VIDEOPROCAMP_S)) return E_INVALIDARG;
    auto* value = static_cast<KSPROPERTY_VIDEOPROCAMP_S*>(data);
    long current = 0, flags = 0;
    const HRESULT hr = camera_->Get(static_cast<long>(id), &current, &flags);
    if (FAILED(hr)) return hr;
    value->Value = current;
    value->Flags = static_cast<ULONG>(flags);
    value->Capabilities = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    if (returned) *returned = sizeof(KSPROPERTY_VIDEOPROCAMP_S);
    return S_OK;
}

HRESULT DeviceFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != kVideoProcAmpPropertySet) return E_PROP_SET_UNSUPPORTED;
    if (!FindProcAmpControl(static_cast<long>(id))) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return S_OK;
}

HRESULT DeviceFilter::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = CLSID_TolviCameraPropertyPage;
    return S_OK;
}

}  // namespace tolvi::devices
