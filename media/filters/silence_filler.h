#pragma once
// The program's own filter on the sound branch of a recording. A multiplexer times sound by
// its byte count from the first time stamp on, so a gap in the sound's time stamps (a
// microphone that dropped out for a while) would put everything after it early against the
// picture. The filter passes the sound on as it comes and, where a buffer's time stamp lies
// more than 100 ms past the end of the sound before it, first delivers silence for the gap,
// in buffers no larger than upstream's, each stamped with its time. A jump of more than ten
// seconds is taken as a clock that jumped rather than sound that was missed: it is counted and
// not filled (the multiplexer trusts picture time stamps as far). PCM with a WAVEFORMATEX.
#include <atomic>
#include <cstdint>
#include <optional>

#include "filterkit/transform_filter.h"

namespace tolvi::media {

class SilenceFiller : public filterkit::TransformFilter {
public:
    static constexpr REFERENCE_TIME kLongestGapLeft = 1'000'000;      // 100 ms
    static constexpr REFERENCE_TIME kLongestGapFilled = 100'000'000;  // 10 s

    SilenceFiller();
    ~SilenceFiller() override;

    // Since the filter last started: gaps filled, the silence they took, jumps left unfilled.
    std::uint64_t GapsFilled() const { return gaps_filled_.load(); }
    REFERENCE_TIME SilenceFilled() const { return silence_filled_.load(); }
    std::uint64_t JumpsNotFilled() const { return jumps_.load(); }

protected:
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    // One buffer from upstream, on the streaming thread: silence first where its time stamp
    // leaves a gap, then the buffer itself.
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndFlush() override;

private:
    // bytes of silence (whole blocks) from the time `from` on.
    HRESULT DeliverSilence(REFERENCE_TIME from, std::uint64_t bytes);
    // bytes of sound from data (null: silence), in buffers no larger than the output's, in
    // whole blocks; start is the time of the first byte (none: not stamped), the flags those of
    // the sample they come from (null: silence's, a sync point and nothing else).
    HRESULT DeliverSound(const BYTE* data, std::uint64_t bytes, std::optional<REFERENCE_TIME> start,
                         IMediaSample* flagsFrom);
    REFERENCE_TIME DurationOf(std::uint64_t bytes) const;
    void ForgetPosition();

    WAVEFORMATEX format_{};  // the input's, while it is connected
    // Where the sound so far ends: the time stamp counting started from and the bytes since.
    // Used on the streaming thread only (reset while it is stopped or flushed).
    std::optional<REFERENCE_TIME> base_;
    std::uint64_t bytes_since_base_ = 0;
    std::atomic<std::uint64_t> gaps_filled_{0};
    std::atomic<REFERENCE_TIME> silence_filled_{0};
    std::atomic<std::uint64_t> jumps_{0};
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<SilenceFiller> MakeSilenceFiller();

}  // namespace tolvi::media
