#pragma once
// The program's own filter that measures the sound on its way: it passes every buffer on as it
// came (its bytes only read, never written nor copied) and, for each tenth of a second of
// sound, publishes the peak in decibels (kLevelFloorDb to 0) and whether a sample stood at full
// scale. The level is read from any thread. PCM, 8 or 16 bits, with a WAVEFORMATEX.
#include <atomic>
#include <cstdint>
#include <optional>

#include "filterkit/transform_filter.h"
#include "sound_level.h"

namespace tolvi::media {

class SoundLevelMeter : public filterkit::TransformFilter {
public:
    SoundLevelMeter();
    ~SoundLevelMeter() override;

    struct Reading {
        SoundLevel Level;           // of the last tenth of a second measured
        std::uint64_t Windows = 0;  // tenths measured since the filter last started
    };
    // The latest tenth's level; the floor, unclipped, before the first and once stopped.
    Reading Latest() const;
    // Whether any tenth clipped since the last call (a meter that is drawn less often than ten
    // times a second still shows a clip), and forgets it.
    bool TakeClipped();

protected:
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnStop() override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndFlush() override;

private:
    void Publish(const SoundLevel& level);
    void Reset();

    // Used on the streaming thread (and while it is stopped); rebuilt for each connection.
    std::optional<PeakWindow> window_;
    // The latest reading in one word: the decibels (float bits) in the low half, the clip in
    // bit 32, the count of tenths above it.
    std::atomic<std::uint64_t> latest_;
    std::atomic<bool> clipped_since_asked_{false};
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<SoundLevelMeter> MakeSoundLevelMeter();

}  // namespace tolvi::media
