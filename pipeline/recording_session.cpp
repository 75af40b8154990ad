#include "recording_session.h"

#include <utility>

namespace pipeline {

void RecordingSession::StartBegins() {
    // Start first clears what a graph holds: a recording running in it would end there.
    if (state_ == State::Recording) Ended(Ending::Stopped);
    state_ = State::FailedStart;
}

void RecordingSession::Started() {
    if (asked_.empty()) {
        state_ = State::Previewing;
        return;
    }
    recording_ = std::exchange(asked_, {});
    state_ = State::Recording;
}

void RecordingSession::Ended(Ending how) {
    if (state_ == State::Recording) {
        finished_ = std::exchange(recording_, {});
        lastEnding_ = how;
    }
    state_ = State::Idle;
}

}  // namespace pipeline
