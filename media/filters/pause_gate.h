#pragma once
// The program's own filter that pauses one stream of a recording (picture or sound): what falls
// into a pause of its PauseClock is not passed on, and everything after a pause is stamped
// earlier by the pauses before it, so the file has no gap. One gate stands in each recorded
// stream, all sharing the recording's clock; the first sample after a pause is marked as a
// discontinuity. Before any pause every sample goes on untouched.
//
// A video sample (or any that is not PCM sound) is a moment: it is dropped when its start lies
// in a pause, else passed on with its start and stop moved. A picture gate tells the clock where
// its frames start, so that pauses fall at frame starts (see PauseClock). PCM sound is cut to the byte block:
// a buffer that a pause begins or ends in keeps only its sound outside the pause, the pieces
// joined (they meet in the moved times), stamped from the moved start for the bytes it keeps.
// So downstream (the silence filler, the multiplexer) sees sound without a gap.
//
// It changes samples in place when upstream lets its buffers be written; otherwise a sample it
// changes is copied into a buffer of its own (committed on first use).
#include <memory>
#include <optional>

#include "filterkit/transform_filter.h"
#include "pause_clock.h"

namespace tolvi::media {

class PauseGate : public filterkit::TransformFilter {
public:
    explicit PauseGate(std::shared_ptr<PauseClock> clock);
    ~PauseGate() override;

    const std::shared_ptr<PauseClock>& Clock() const { return clock_; }
    // The graph's stream time now (its reference clock less the time it was run at); none
    // unless the filter runs with a clock. What the controller hands Pause and Resume.
    std::optional<REFERENCE_TIME> StreamTimeNow() const;

protected:
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    HRESULT OnReceive(IMediaSample* sample) override;

private:
    HRESULT PassMoment(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop, bool hasStop);
    HRESULT PassSound(IMediaSample* sample, REFERENCE_TIME start);
    // Delivers the sample (or, when upstream's buffer may not be changed, a copy with the
    // bytes given) with these times and the discontinuity flag set.
    HRESULT DeliverChanged(IMediaSample* sample, const BYTE* bytes, long length, REFERENCE_TIME start,
                           const REFERENCE_TIME* stop, bool discontinuity);
    bool MarksDiscontinuity(const PauseClock::Placement& placement);

    std::shared_ptr<PauseClock> clock_;
    // The input's sound (block and byte rate), zero for a stream of moments.
    WORD block_ = 0;
    DWORD bytes_per_second_ = 0;
    // The input's frame duration where it is a picture with one (100 ns units), else zero.
    REFERENCE_TIME frame_duration_ = 0;
    // Pauses ended before the last sample passed on (streaming thread; reset at each start).
    std::size_t pauses_passed_ = 0;
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<PauseGate> MakePauseGate(std::shared_ptr<PauseClock> clock);

}  // namespace tolvi::media
