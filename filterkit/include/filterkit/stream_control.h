// The start and stop times of one input pin (IAMStreamControl, which the capture graph
// builder's ControlStream sets): which samples go into the file, and when the stream
// started or stopped. Times are reference times (a sample's stream time plus the time the
// graph was run at). A stream flows until told otherwise.
#pragma once
#include <windows.h>
#include <dshow.h>

#include <optional>

namespace filterkit {

class StreamControl {
public:
    // StartAt / StopAt: null is "now", MAXLONGLONG cancels what was asked before.
    void StartAt(const REFERENCE_TIME* start, DWORD cookie);
    void StopAt(const REFERENCE_TIME* stop, bool send_extra, DWORD cookie);
    void Info(AM_STREAM_INFO& info) const;

    // What to do with a sample at reference time `time`, and what happened on the way.
    struct Step {
        bool deliver = true;
        std::optional<DWORD> started;  // the cookie of a start reached
        std::optional<DWORD> stopped;  // the cookie of a stop reached
    };
    Step Check(REFERENCE_TIME time);
    // The stop time asked for and not yet reached.
    std::optional<REFERENCE_TIME> PendingStop() const { return stop_; }

private:
    bool flowing_ = true;
    std::optional<REFERENCE_TIME> start_;
    std::optional<REFERENCE_TIME> stop_;
    DWORD start_cookie_ = 0;
    DWORD stop_cookie_ = 0;
    bool send_extra_ = false;
};

}  // namespace filterkit
