#include "input_pins.h"

#include "tolvi_devices/registration.h"

namespace tolvi::devices {

AudioLinePin::AudioLinePin(filterkit::Filter& filter, std::wstring name, std::wstring instance, bool initiallyEnabled,
                           bool hasMixer)
    : InputPin(filter, std::move(name)), instance_(std::move(instance)), has_mixer_(hasMixer) {
    // The registry keeps what was last switched; the row gives the first state.
    enabled_ = ReadLineEnabled(instance_, Name()).value_or(initiallyEnabled);
}

HRESULT AudioLinePin::QueryExtraInterface(REFIID riid, void** ppv) {
    if (has_mixer_ && riid == IID_IAMAudioInputMixer)
        return filterkit::ReturnInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
    return InputPin::QueryExtraInterface(riid, ppv);
}

HRESULT AudioLinePin::put_Enable(BOOL enable) {
    enabled_ = enable != FALSE;
    return WriteLineEnabled(instance_, Name(), enabled_);
}

HRESULT AudioLinePin::get_Enable(BOOL* enable) {
    if (!enable) return E_POINTER;
    *enable = enabled_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT AudioLinePin::put_Mono(BOOL mono) {
    mono_ = mono != FALSE;
    return S_OK;
}

HRESULT AudioLinePin::get_Mono(BOOL* mono) {
    if (!mono) return E_POINTER;
    *mono = mono_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT AudioLinePin::put_MixLevel(double level) {
    if (level != AMF_AUTOMATICGAIN && (level < 0.0 || level > 1.0)) return E_INVALIDARG;
    level_ = level;
    return S_OK;
}

HRESULT AudioLinePin::get_MixLevel(double* level) {
    if (!level) return E_POINTER;
    *level = level_;
    return S_OK;
}

HRESULT AudioLinePin::put_Pan(double pan) {
    if (pan < -1.0 || pan > 1.0) return E_INVALIDARG;
    pan_ = pan;
    return S_OK;
}

HRESULT AudioLinePin::get_Pan(double* pan) {
    if (!pan) return E_POINTER;
    *pan = pan_;
    return S_OK;
}

// Tone controls: a line of this device has none.
HRESULT AudioLinePin::put_Loudness(BOOL) { return E_NOTIMPL; }
HRESULT AudioLinePin::get_Loudness(BOOL*) { return E_NOTIMPL; }
HRESULT AudioLinePin::put_Treble(double) { return E_NOTIMPL; }
HRESULT AudioLinePin::get_Treble(double*) { return E_NOTIMPL; }
HRESULT AudioLinePin::get_TrebleRange(double*) { return E_NOTIMPL; }
HRESULT AudioLinePin::put_Bass(double) { return E_NOTIMPL; }
HRESULT AudioLinePin::get_Bass(double*) { return E_NOTIMPL; }
HRESULT AudioLinePin::get_BassRange(double*) { return E_NOTIMPL; }

}  // namespace tolvi::devices
