#include "pause_clock.h"

#include <algorithm>
#include <optional>

namespace tolvi::media {

bool PauseClock::Pause(REFERENCE_TIME at) {
    std::lock_guard lock(lock_);
    if (!spans_.empty() && spans_.back().To == kOpen) return false;
    if (!spans_.empty()) at = std::max(at, spans_.back().To);
    pause_asked_ = at;
    spans_.push_back({FrameStartFrom(at), kOpen});
    count_ = spans_.size();
    return true;
}

bool PauseClock::Resume(REFERENCE_TIME at) {
    std::lock_guard lock(lock_);
    if (spans_.empty() || spans_.back().To != kOpen) return false;
    spans_.back().To = std::max(FrameStartFrom(at), spans_.back().From);
    return true;
}

void PauseClock::FollowFrames(REFERENCE_TIME start, REFERENCE_TIME duration) {
    if (duration <= 0) return;
    std::lock_guard lock(lock_);
    frame_start_ = start;
    frame_duration_ = duration;
}

REFERENCE_TIME PauseClock::FrameStartFrom(REFERENCE_TIME at) const {
    if (frame_duration_ <= 0) return at;
    const REFERENCE_TIME since = at - frame_start_;
    // Whole frames from the followed start, rounded up (division truncates toward zero).
    REFERENCE_TIME frames = since / frame_duration_;
    if (since % frame_duration_ > 0) ++frames;
    return frame_start_ + frames * frame_duration_;
}

bool PauseClock::Paused() const {
    std::lock_guard lock(lock_);
    return !spans_.empty() && spans_.back().To == kOpen;
}

REFERENCE_TIME PauseClock::RecordedTime(REFERENCE_TIME now) const {
    std::lock_guard lock(lock_);
    if (!spans_.empty() && spans_.back().To == kOpen) now = std::min(now, pause_asked_);
    REFERENCE_TIME paused = 0;
    for (const Span& span : spans_) {
        if (span.From >= now) break;
        paused += std::min(span.To, now) - span.From;
    }
    return now - paused;
}

PauseClock::Placement PauseClock::Place(REFERENCE_TIME start, REFERENCE_TIME stop) const {
    Placement placement;
    std::optional<Span> straddling;
    std::lock_guard lock(lock_);
    for (const Span& span : spans_) {
        if (span.To <= start) {
            placement.Shift += span.To - span.From;
            ++placement.PausesBefore;
            continue;
        }
        if (span.From >= stop) break;
        const Cut cut{std::max(span.From, start), std::min(span.To, stop)};
        if (placement.CutCount < kMaxCuts)
            placement.Cuts[placement.CutCount++] = cut;
        else
            placement.Cuts[kMaxCuts - 1].To = cut.To;
        if (span.To < stop) ++placement.ResumesWithin;
        if (span.From <= start) straddling = span;
    }
    // A pause that began before start and goes on into the span: what it keeps lies past it.
    placement.FirstKept = straddling ? std::min(straddling->To, stop) : start;
    placement.FirstKeptMoved =
        placement.FirstKept - placement.Shift - (straddling ? straddling->To - straddling->From : 0);
    return placement;
}

}  // namespace tolvi::media
