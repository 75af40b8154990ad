#pragma once
// What the capture graph is doing for the user, kept in one place: nothing, a preview, a
// recording into a file, or a Start that failed half-way (its partly built graph still held);
// the file the next Start records into; and how the last recording ended.
//
//   Idle ──StartBegins──▶ FailedStart ──Started──▶ Previewing   (no file asked for)
//                                      └─Started──▶ Recording    (takes the file asked for)
//   Previewing, Recording, FailedStart ──Ended──▶ Idle   (the graph is released; a recording
//                                                        is then finished)
//   FailedStart ──StartBegins──▶ FailedStart   (the next Start clears the partly built graph)
//
// A file asked for ("Start Capture Avi") waits until a Start succeeds and is then taken by
// that recording: once its graph is released the recording is finished, and no later Start
// writes over it. A Start that fails keeps the file asked for, so the next one records into it.
#include <string>

namespace pipeline {

class RecordingSession {
public:
    enum class State { Idle, Previewing, Recording, FailedStart };
    // How the last recording ended.
    enum class Ending { None, Stopped, DevicePicked, GraphError, SessionEnded, Closed };

    State Current() const { return state_; }
    // A graph is held: running, or left over by a Start that failed.
    bool HoldsGraph() const { return state_ != State::Idle; }

    // "Start Capture Avi" confirmed: the next Start records into path.
    void AskToRecord(std::wstring path) { asked_ = std::move(path); }
    // "Stop Capture Avi": the next Start previews.
    void ForgetAskedFile() { asked_.clear(); }
    // The file the next Start records into; empty: it previews.
    const std::wstring& AskedFile() const { return asked_; }

    // Start holds a new graph (or the one it cleared): until Started, it is a failed start.
    void StartBegins();
    // The graph runs: a recording into the file asked for, or a preview.
    void Started();
    // The graph was released (or stopped and cleared): a recording under way is finished.
    void Ended(Ending how);

    // The file the running graph writes; empty while no recording runs.
    const std::wstring& RecordingFile() const { return recording_; }
    // The last recording that was finished, and how it ended.
    const std::wstring& FinishedFile() const { return finished_; }
    Ending LastEnding() const { return lastEnding_; }

private:
    State state_ = State::Idle;
    std::wstring asked_;
    std::wstring recording_;
    std::wstring finished_;
    Ending lastEnding_ = Ending::None;
};

}  // namespace pipeline
