#include "sound_level_meter.h"

#include <algorithm>
#include <bit>

#include "pcm_format.h"
#include "sample_copy.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {5E1B7C93-2D4A-4F86-A3C0-8B9E6D1F4A27}
const CLSID kSoundLevelMeterClsid = {0x5e1b7c93, 0x2d4a, 0x4f86, {0xa3, 0xc0, 0x8b, 0x9e, 0x6d, 0x1f, 0x4a, 0x27}};

constexpr std::uint64_t kClipBit = std::uint64_t(1) << 32;

std::uint64_t Packed(const SoundLevel& level, std::uint64_t windows) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(level.PeakDb)) | (level.Clipped ? kClipBit : 0) |
           (windows << 33);
}

}  // namespace

SoundLevelMeter::SoundLevelMeter()
    : TransformFilter(kSoundLevelMeterClsid, Buffers::InPlaceWhenWritable), latest_(Packed(SoundLevel{}, 0)) {}

SoundLevelMeter::~SoundLevelMeter() = default;

SoundLevelMeter::Reading SoundLevelMeter::Latest() const {
    const std::uint64_t packed = latest_.load();
    Reading reading;
    reading.Level.PeakDb = std::bit_cast<float>(static_cast<std::uint32_t>(packed));
    reading.Level.Clipped = (packed & kClipBit) != 0;
    reading.Windows = packed >> 33;
    return reading;
}

bool SoundLevelMeter::TakeClipped() { return clipped_since_asked_.exchange(false); }

void SoundLevelMeter::Publish(const SoundLevel& level) {
    latest_ = Packed(level, (latest_.load() >> 33) + 1);
    if (level.Clipped) clipped_since_asked_ = true;
}

void SoundLevelMeter::Reset() {
    latest_ = Packed(SoundLevel{}, 0);
    clipped_since_asked_ = false;
}

// The window is begun afresh as the stream starts (no sample is on its way then).
HRESULT SoundLevelMeter::OnPause(FILTER_STATE previous) {
    if (previous == State_Stopped) {
        if (window_) window_->Restart();
        Reset();
    }
    return S_OK;
}

// Stopped, the meter falls to the floor rather than show the last tenth for ever.
HRESULT SoundLevelMeter::OnStop() {
    Reset();
    return S_OK;
}

HRESULT SoundLevelMeter::CheckInputType(const AM_MEDIA_TYPE& mt) { return PcmFormat(mt) ? S_OK : S_FALSE; }

HRESULT SoundLevelMeter::OnInputConnected() {
    const WAVEFORMATEX& wfx = *PcmFormat(Input().ConnectedType().Get());
    window_.emplace(wfx.wBitsPerSample, wfx.nBlockAlign, std::max<std::uint32_t>(1, wfx.nSamplesPerSec / 10));
    return S_OK;
}

HRESULT SoundLevelMeter::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    return SamePcmFormat(mt, Input().ConnectedType().Get()) ? S_OK : S_FALSE;
}

// Buffers of its own are asked for only when upstream's may not be handed on for writing; the
// filter never fills them (it hands upstream's samples on), so they are as upstream's.
HRESULT SoundLevelMeter::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const ALLOCATOR_PROPERTIES upstream = PropertiesOf(Input().Allocator());
    request.cBuffers = std::max<long>({request.cBuffers, upstream.cBuffers, 1});
    request.cbBuffer = std::max<long>({request.cbBuffer, upstream.cbBuffer, 1});
    return S_OK;
}

HRESULT SoundLevelMeter::OnReceive(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (window_ && length > 0 && SUCCEEDED(sample->GetPointer(&data)) && data)
        window_->Feed(data, static_cast<std::size_t>(length), [this](const SoundLevel& level) { Publish(level); });
    return Output().IsConnected() ? Output().Deliver(sample) : S_OK;
}

// After a flush the sound starts afresh: the window begun is not finished with later sound.
HRESULT SoundLevelMeter::OnEndFlush() {
    if (window_) window_->Restart();
    return TransformFilter::OnEndFlush();
}

filterkit::ComPtr<SoundLevelMeter> MakeSoundLevelMeter() { return filterkit::MakeComObject<SoundLevelMeter>(); }

}  // namespace tolvi::media
