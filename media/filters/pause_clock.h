#pragma once
// The pauses of one recording, shared by the pause gates of its streams (picture and sound).
// A pause is a span of stream time, from the moment it was paused to the moment it resumed; the
// gates cut what falls into a span out of their stream and move everything after it earlier by
// the spans before it. Both streams are cut at the same times and moved by the same amount, so
// picture and sound stay in step however many pauses there are. Pure: no system component.
//
// The recording's controller calls Pause and Resume (with the graph's stream time of that
// moment); the gates ask Place from their streaming threads. Asking allocates nothing.
//
// The picture goes into the file in whole frames: a pause drops every frame that starts within
// it and keeps the one running into it whole. Once the picture's gate has told the clock where
// its frames start (FollowFrames), a pause and a resume therefore take effect at the start of
// the first frame at or after the moment asked: the span then holds whole frames, the sound is
// cut by exactly what the picture loses, and what follows moves by whole frames. Cut at the
// moments themselves, each pause and each resume would leave the sound up to a frame short of
// or past the picture, and over several pauses that adds up.
#include <windows.h>
#include <strmif.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tolvi::media {

class PauseClock {
public:
    static constexpr REFERENCE_TIME kOpen = 0x7FFFFFFFFFFFFFFF;  // the end of the pause going on

    // Pauses from stream time `at` on (not before the last resume), or from the first frame
    // start at or after it. False when paused already.
    bool Pause(REFERENCE_TIME at);
    // Resumes at stream time `at` (not before the pause), or at the first frame start at or
    // after it. False when not paused.
    bool Resume(REFERENCE_TIME at);
    // The picture has a frame starting at `start`, and one every `duration` from there on.
    void FollowFrames(REFERENCE_TIME start, REFERENCE_TIME duration);
    bool Paused() const;
    // Pauses begun so far (none: nothing is ever cut and the gates pass every sample untouched).
    std::size_t PauseCount() const { return count_.load(); }
    // The recording's own time at stream time `now`: the stream time less every pause up to
    // then. It stands still while paused, from the moment the pause was asked.
    REFERENCE_TIME RecordedTime(REFERENCE_TIME now) const;

    struct Cut {
        REFERENCE_TIME From, To;
    };
    // At most this many pauses are cut out of one sample; further ones within it are cut as one.
    static constexpr std::size_t kMaxCuts = 8;
    struct Placement {
        // What the pauses ended by start take off the times.
        REFERENCE_TIME Shift = 0;
        // The first moment of [start, stop) outside a pause (stop when there is none), and
        // where it lands once every pause before it is taken off: the kept part of a sample
        // begins there, its pieces joined.
        REFERENCE_TIME FirstKept = 0;
        REFERENCE_TIME FirstKeptMoved = 0;
        std::size_t PausesBefore = 0;  // pauses ended by start
        // The pauses within [start, stop), clipped to it, in order (an open one ends at stop).
        std::size_t CutCount = 0;
        std::array<Cut, kMaxCuts> Cuts{};
        // Resumes within the span: a cut that ends before stop.
        std::size_t ResumesWithin = 0;
    };
    Placement Place(REFERENCE_TIME start, REFERENCE_TIME stop) const;

private:
    struct Span {
        REFERENCE_TIME From, To;  // To kOpen while paused
    };
    // The first frame start at or after `at` (`at` itself before any frame was followed).
    REFERENCE_TIME FrameStartFrom(REFERENCE_TIME at) const;

    mutable std::mutex lock_;
    std::vector<Span> spans_;  // in order, none overlapping
    std::atomic<std::size_t> count_{0};
    REFERENCE_TIME pause_asked_ = 0;  // the moment the pause going on was asked
    REFERENCE_TIME frame_start_ = 0;
    REFERENCE_TIME frame_duration_ = 0;  // none followed yet
};

}  // namespace tolvi::media
