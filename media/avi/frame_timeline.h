// Places video frames in the file's fixed frame grid by their time stamps: a frame the source
// dropped leaves a slot that is filled with an empty chunk, so later frames keep their time.
// Time stamps are not trusted beyond that: a frame more than ten seconds away from the next
// free slot (a clock that jumped, a stamp a day ahead) is written in the next slot, the jump
// is counted and the frames after it are placed from there on, so a wild stamp can neither
// make the file grow by hours of empty chunks nor hold up the recording while they are written.
#pragma once
#include <cstdint>

namespace tolvi::avi {

// Frame durations outside 1 ms .. 10 s are no camera's frame rate (a source that says 1 or 0
// in AvgTimePerFrame): they are taken as unknown, that is 30 frames a second.
constexpr std::int64_t kMinFrameDuration = 10'000;
constexpr std::int64_t kMaxFrameDuration = 100'000'000;
constexpr std::int64_t kUnknownFrameDuration = 333'333;
constexpr std::int64_t UsableFrameDuration(std::int64_t duration) {
    return duration >= kMinFrameDuration && duration <= kMaxFrameDuration ? duration : kUnknownFrameDuration;
}

// The longest run of dropped frames filled with empty chunks (100 ns units).
constexpr std::int64_t kMaxFilledGap = 100'000'000;

class FrameTimeline {
public:
    // `frame_duration` in 100 ns units (a VIDEOINFOHEADER's AvgTimePerFrame).
    explicit FrameTimeline(std::int64_t frame_duration)
        : duration_(UsableFrameDuration(frame_duration)), max_gap_(kMaxFilledGap / duration_) {}

    // Takes a frame starting at `start` (stream time, 100 ns) and answers how many empty
    // frames must be written before it. A frame that comes early or late by less than half a
    // frame takes its nearest slot; one whose slot is already used takes the next free one.
    std::uint64_t Place(std::int64_t start) {
        const std::int64_t next = std::int64_t(next_);
        const std::int64_t slot = SlotOf(start) - shift_;
        if (slot > next + max_gap_ || slot < next - max_gap_) {
            shift_ += slot - next;
            ++jumps_;
            ++next_;
            return 0;
        }
        const std::uint64_t gap = slot > next ? std::uint64_t(slot - next) : 0;
        next_ += gap + 1;
        return gap;
    }

    // Slots used so far, empty ones included.
    std::uint64_t Frames() const { return next_; }
    // Frames whose time stamps jumped by more than the longest gap filled.
    std::uint64_t Jumps() const { return jumps_; }
    std::int64_t FrameDuration() const { return duration_; }
    std::int64_t TimeOf(std::uint64_t slot) const { return std::int64_t(slot) * duration_; }

private:
    // The nearest slot of a time stamp (without overflow for stamps near the end of time).
    std::int64_t SlotOf(std::int64_t start) const {
        if (start <= 0) return 0;
        return start / duration_ + (start % duration_ >= duration_ - duration_ / 2 ? 1 : 0);
    }

    std::int64_t duration_;
    std::int64_t max_gap_;    // in slots
    std::int64_t shift_ = 0;  // slots the time stamps jumped by, in all
    std::uint64_t next_ = 0;
    std::uint64_t jumps_ = 0;
};

}  // namespace tolvi::avi
