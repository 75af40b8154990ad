#include "audio_pin.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>

#include "filterkit/formats.h"

namespace tolvi::devices {
namespace {

std::vector<filterkit::MediaType> MakeTypes(std::span<const AudioFormat> formats) {
    std::vector<filterkit::MediaType> types;
    for (const auto& f : formats)
        types.push_back(filterkit::MakePcmAudioType(f.samples_per_sec, f.bits_per_sample, f.channels));
    return types;
}

const WAVEFORMATEX* Wave(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) || !mt.pbFormat)
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

// Samples per buffer: a tenth of a second, so every buffer starts at a whole 100 ms.
DWORD SamplesPerBuffer(const WAVEFORMATEX& wfx) { return wfx.nSamplesPerSec / 10; }

}  // namespace

AudioPin::AudioPin(filterkit::Filter& filter, std::wstring name, std::span<const AudioFormat> formats)
    : CapturePin(filter, std::move(name), PIN_CATEGORY_CAPTURE, MakeTypes(formats)) {}

bool AudioPin::SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const {
    if (offered.majortype != MEDIATYPE_Audio || offered.subtype != MEDIASUBTYPE_PCM) return false;
    const WAVEFORMATEX* theirs = Wave(offered);
    const WAVEFORMATEX* mine = Wave(ours);
    if (!theirs || !mine) return false;
    return theirs->wFormatTag == WAVE_FORMAT_PCM && theirs->nSamplesPerSec == mine->nSamplesPerSec &&
           theirs->wBitsPerSample == mine->wBitsPerSample && theirs->nChannels == mine->nChannels;
}

ULONG AudioPin::CapsSize() const { return sizeof(AUDIO_STREAM_CONFIG_CAPS); }

void AudioPin::FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const {
    const WAVEFORMATEX* wfx = Wave(format);
    auto* c = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(caps);
    *c = AUDIO_STREAM_CONFIG_CAPS{};
    c->guid = MEDIATYPE_Audio;
    c->MinimumChannels = c->MaximumChannels = wfx->nChannels;
    c->ChannelsGranularity = 1;
    c->MinimumBitsPerSample = c->MaximumBitsPerSample = wfx->wBitsPerSample;
    c->BitsPerSampleGranularity = 8;
    c->MinimumSampleFrequency = c->MaximumSampleFrequency = wfx->nSamplesPerSec;
    c->SampleFrequencyGranularity = 1;
}

REFERENCE_TIME AudioPin::UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const {
    const WAVEFORMATEX* wfx = Wave(format);
    const std::uint64_t sample = n * SamplesPerBuffer(*wfx);
    return static_cast<REFERENCE_TIME>(sample * 10000000 / wfx->nSamplesPerSec);
}

HRESULT AudioPin::FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) {
    const WAVEFORMATEX* wfx = Wave(format);
    if (!wfx) return E_UNEXPECTED;
    const DWORD count = SamplesPerBuffer(*wfx);
    const long bytes = static_cast<long>(count * wfx->nBlockAlign);
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (sample->GetSize() < bytes) return VFW_E_BUFFER_OVERFLOW;
    constexpr double kTwoPi = 6.283185307179586;
    const std::uint64_t first = n * count;
    for (DWORD i = 0; i < count; ++i) {
        // Phase from the absolute sample position: the tone runs on across buffers.
        const std::uint64_t position = first + i;
        const double cycles =
            static_cast<double>(position % wfx->nSamplesPerSec) * kToneFrequency / wfx->nSamplesPerSec;
        const double value = 0.5 * std::sin(kTwoPi * cycles);
        for (WORD c = 0; c < wfx->nChannels; ++c) {
            if (wfx->wBitsPerSample == 8) {
                *data++ = static_cast<BYTE>(128 + std::lround(value * 127));
            } else {
                const auto s = static_cast<short>(std::lround(value * 32767));
                *data++ = static_cast<BYTE>(s & 0xFF);
                *data++ = static_cast<BYTE>((s >> 8) & 0xFF);
            }
        }
    }
    return sample->SetActualDataLength(bytes);
}

HRESULT AudioPin::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const WAVEFORMATEX* wfx = Wave(ConnectedType().get());
    if (!wfx) return E_UNEXPECTED;
    request.cBuffers = std::max<long>(request.cBuffers, 4);
    request.cbBuffer = std::max<long>(request.cbBuffer, static_cast<long>(SamplesPerBuffer(*wfx) * wfx->nBlockAlign));
    return S_OK;
}

}  // namespace tolvi::devices
