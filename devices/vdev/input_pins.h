// A device's input pins. They stand for the device's inputs (a capture card's video input,
// a sound card's lines) and never connect. An audio line offers IAMAudioInputMixer (unless
// its row says otherwise); its enable flag lives under the device's registry key, so what a
// program switched on can be read after the filter is gone.
#pragma once

#include "filterkit/input_pin.h"

namespace tolvi::devices {

class VideoInputPin final : public filterkit::InputPin {
public:
    using InputPin::InputPin;

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_FALSE; }
};

class AudioLinePin final : public filterkit::InputPin, public IAMAudioInputMixer {
public:
    AudioLinePin(filterkit::Filter& filter, std::wstring name, std::wstring instance, bool initiallyEnabled,
                 bool hasMixer);

    FILTERKIT_FORWARD_IUNKNOWN(InputPin)

    HRESULT STDMETHODCALLTYPE put_Enable(BOOL enable) override;
    HRESULT STDMETHODCALLTYPE get_Enable(BOOL* enable) override;
    HRESULT STDMETHODCALLTYPE put_Mono(BOOL mono) override;
    HRESULT STDMETHODCALLTYPE get_Mono(BOOL* mono) override;
    HRESULT STDMETHODCALLTYPE put_MixLevel(double level) override;
    HRESULT STDMETHODCALLTYPE get_MixLevel(double* level) override;
    HRESULT STDMETHODCALLTYPE put_Pan(double pan) override;
    HRESULT STDMETHODCALLTYPE get_Pan(double* pan) override;
    HRESULT STDMETHODCALLTYPE put_Loudness(BOOL loudness) override;
    HRESULT STDMETHODCALLTYPE get_Loudness(BOOL* loudness) override;
    HRESULT STDMETHODCALLTYPE put_Treble(double treble) override;
    HRESULT STDMETHODCALLTYPE get_Treble(double* treble) override;
    HRESULT STDMETHODCALLTYPE get_TrebleRange(double* range) override;
    HRESULT STDMETHODCALLTYPE put_Bass(double bass) override;
    HRESULT STDMETHODCALLTYPE get_Bass(double* bass) override;
    HRESULT STDMETHODCALLTYPE get_BassRange(double* range) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_FALSE; }

private:
    std::wstring instance_;
    bool enabled_;
    bool has_mixer_;
    bool mono_ = false;
    double level_ = AMF_AUTOMATICGAIN;
    double pan_ = 0.0;
};

}  // namespace tolvi::devices
