#include "filterkit/stream_control.h"

namespace filterkit {
namespace {
constexpr REFERENCE_TIME kNever = MAXLONGLONG;
}  // namespace

void StreamControl::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
    if (!start) {
        flowing_ = true;
        start_.reset();
        return;
    }
    if (*start == kNever) {
        start_.reset();
        return;
    }
    start_ = *start;
    start_cookie_ = cookie;
    // Nothing goes through before the start, unless a stop comes first (flow, stop, start).
    if (!stop_ || *stop_ >= *start) flowing_ = false;
}

void StreamControl::StopAt(const REFERENCE_TIME* stop, bool send_extra, DWORD cookie) {
    if (!stop) {
        flowing_ = false;
        stop_.reset();
        return;
    }
    if (*stop == kNever) {
        stop_.reset();
        return;
    }
    stop_ = *stop;
    stop_cookie_ = cookie;
    send_extra_ = send_extra;
}

void StreamControl::Info(AM_STREAM_INFO& info) const {
    info = AM_STREAM_INFO{};
    if (start_) {
        info.tStart = *start_;
        info.dwStartCookie = start_cookie_;
        info.dwFlags |= AM_STREAM_INFO_START_DEFINED;
    }
    if (stop_) {
        info.tStop = *stop_;
        info.dwStopCookie = stop_cookie_;
        info.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
        if (send_extra_) info.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    }
    if (!flowing_) info.dwFlags |= AM_STREAM_INFO_DISCARDING;
}

StreamControl::Step StreamControl::Check(REFERENCE_TIME time) {
    Step step;
    bool extra = false;
    // The start and stop this sample has reached, in their time order.
    for (;;) {
        const bool start_due = start_ && *start_ <= time;
        const bool stop_due = stop_ && *stop_ <= time;
        if (start_due && (!stop_due || *start_ <= *stop_)) {
            flowing_ = true;
            step.started = start_cookie_;
            start_.reset();
        } else if (stop_due) {
            extra = flowing_ && send_extra_;
            flowing_ = false;
            step.stopped = stop_cookie_;
            stop_.reset();
        } else {
            break;
        }
    }
    step.deliver = flowing_ || extra;
    return step;
}

}  // namespace filterkit
