#include "audio_pin.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>

#include "filterkit/filter.h"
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

// A PCM format as Windows' audio capture judges it: by its format block alone (the subtype
// and the sample size of the media type are not looked at), with samples in the usual layout
// (block = channels x bytes per sample). nAvgBytesPerSec is not checked against the rest:
// Windows takes a block whose figure disagrees and sizes its buffers from that figure.
const WAVEFORMATEX* PcmFormat(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Audio) return nullptr;
    const WAVEFORMATEX* wfx = Wave(mt);
    if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM) return nullptr;
    const WORD block = static_cast<WORD>(wfx->nChannels * wfx->wBitsPerSample / 8);
    if (block == 0 || wfx->nBlockAlign != block) return nullptr;
    return wfx;
}

// Buffer sizes are whole blocks and an even number of bytes (8-bit mono in pairs of
// samples), as Windows' audio capture makes them.
long BufferUnit(const WAVEFORMATEX& wfx) { return wfx.nBlockAlign % 2 == 0 ? wfx.nBlockAlign : 2L * wfx.nBlockAlign; }

}  // namespace

AudioPin::AudioPin(filterkit::Filter& filter, std::wstring name, FormatList formats, FaultSwitch& faults)
    : CapturePin(filter, std::move(name), PIN_CATEGORY_CAPTURE, MakeTypes(AudioFormats(formats)), faults),
      range_(AudioFormatRange(formats)),
      caps_range_(AudioCapsRange(formats)) {}

// The stream caps and the media types alike: the chosen format first, then the rest of the list.
size_t AudioPin::CapsCount() const {
    std::lock_guard lock(Owner().StateLock());
    const auto& chosen = Chosen();
    if (chosen.IsEmpty()) return Formats().size();
    const bool listed = std::any_of(Formats().begin(), Formats().end(),
                                    [&](const auto& format) { return SameFormat(format.Get(), chosen.Get()); });
    return Formats().size() + (listed ? 0 : 1);
}

bool AudioPin::CapsFormatAt(size_t index, filterkit::MediaType& format) const {
    std::lock_guard lock(Owner().StateLock());
    const auto& chosen = Chosen();
    if (!chosen.IsEmpty()) {
        if (index == 0) {
            format = chosen;
            return true;
        }
        --index;
    }
    for (const auto& listed : Formats()) {
        if (!chosen.IsEmpty() && SameFormat(listed.Get(), chosen.Get())) continue;
        if (index-- == 0) {
            format = listed;
            return true;
        }
    }
    return false;
}

HRESULT AudioPin::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;  // no way back to "no format chosen"
    return CapturePin::SetFormat(mt);
}

bool AudioPin::FindSettableFormat(const AM_MEDIA_TYPE& mt, filterkit::MediaType& format) const {
    const WAVEFORMATEX* wfx = PcmFormat(mt);
    if (!wfx || !range_.Contains(wfx->nSamplesPerSec, wfx->wBitsPerSample, wfx->nChannels)) return false;
    format = filterkit::MakePcmAudioType(wfx->nSamplesPerSec, wfx->wBitsPerSample, wfx->nChannels);
    return true;
}

// Any format inside the range connects, chosen or not: a sound card converts to what is asked.
HRESULT AudioPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    filterkit::MediaType format;
    return FindSettableFormat(mt, format) ? S_OK : S_FALSE;
}

// Every format of the list, the chosen one first, as the stream caps give them.
HRESULT AudioPin::GetMediaType(size_t index, filterkit::MediaType& mt) {
    return CapsFormatAt(index, mt) ? S_OK : VFW_S_NO_MORE_ITEMS;
}

bool AudioPin::SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const {
    const WAVEFORMATEX* theirs = PcmFormat(offered);
    const WAVEFORMATEX* mine = Wave(ours);
    if (!theirs || !mine) return false;
    return theirs->nSamplesPerSec == mine->nSamplesPerSec && theirs->wBitsPerSample == mine->wBitsPerSample &&
           theirs->nChannels == mine->nChannels;
}

ULONG AudioPin::CapsSize() const { return sizeof(AUDIO_STREAM_CONFIG_CAPS); }

// Every format of the list has the same caps: the device's caps range.
void AudioPin::FillCaps(const AM_MEDIA_TYPE&, BYTE* caps) const {
    auto* c = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(caps);
    *c = AUDIO_STREAM_CONFIG_CAPS{};
    c->guid = MEDIATYPE_Audio;
    c->MinimumChannels = caps_range_.min_channels;
    c->MaximumChannels = caps_range_.max_channels;
    c->ChannelsGranularity = 1;
    c->MinimumBitsPerSample = caps_range_.min_bits;
    c->MaximumBitsPerSample = caps_range_.max_bits;
    c->BitsPerSampleGranularity = AudioRange::kBitsGranularity;
    c->MinimumSampleFrequency = caps_range_.min_rate;
    c->MaximumSampleFrequency = caps_range_.max_rate;
    c->SampleFrequencyGranularity = caps_range_.rate_step;
}

REFERENCE_TIME AudioPin::UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const {
    const WAVEFORMATEX* wfx = Wave(format);
    const std::uint64_t sample = n * samples_per_buffer_;
    return static_cast<REFERENCE_TIME>(sample * 10000000 / wfx->nSamplesPerSec);
}

HRESULT AudioPin::FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) {
    const WAVEFORMATEX* wfx = Wave(format);
    if (!wfx) return E_UNEXPECTED;
    const DWORD count = samples_per_buffer_;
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
    const WAVEFORMATEX* wfx = Wave(ConnectedType().Get());
    if (!wfx || wfx->nBlockAlign == 0) return E_UNEXPECTED;
    // As Windows' audio capture: four buffers of half a second by the format's own
    // nAvgBytesPerSec, or of the size the application suggested (its latency); the peer's
    // requirements are not asked.
    const long unit = BufferUnit(*wfx);
    const long suggested = Suggested().cbBuffer;
    const long wanted = suggested > 0 ? suggested : static_cast<long>(wfx->nAvgBytesPerSec / 2);
    const long bytes = std::max(unit, wanted / unit * unit);
    samples_per_buffer_ = static_cast<DWORD>(bytes / wfx->nBlockAlign);
    request.cBuffers = 4;
    request.cbBuffer = bytes;
    request.cbAlign = 1;
    request.cbPrefix = 0;
    ApplySuggestion(request);
    return S_OK;
}

}  // namespace tolvi::devices
