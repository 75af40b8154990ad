// Places video frames in the file's fixed frame grid by their time stamps: a frame the source
// dropped leaves a slot that is filled with an empty chunk, so later frames keep their time.
#pragma once
#include <cstdint>

namespace tolvi::avi {

class FrameTimeline {
public:
    // `frame_duration` in 100 ns units (a VIDEOINFOHEADER's AvgTimePerFrame).
    explicit FrameTimeline(std::int64_t frame_duration) : duration_(frame_duration > 0 ? frame_duration : 1) {}

    // Takes a frame starting at `start` (stream time, 100 ns) and answers how many empty
    // frames must be written before it. A frame that comes early or late by less than half a
    // frame takes its nearest slot; one whose slot is already used takes the next free one.
    std::uint64_t Place(std::int64_t start) {
        const std::int64_t slot = start <= 0 ? 0 : (start + duration_ / 2) / duration_;
        std::uint64_t gap = 0;
        if (std::uint64_t(slot) > next_) gap = std::uint64_t(slot) - next_;
        next_ += gap + 1;
        return gap;
    }

    // Slots used so far, empty ones included.
    std::uint64_t Frames() const { return next_; }
    std::int64_t FrameDuration() const { return duration_; }
    std::int64_t TimeOf(std::uint64_t slot) const { return std::int64_t(slot) * duration_; }

private:
    std::int64_t duration_;
    std::uint64_t next_ = 0;
};

}  // namespace tolvi::avi
