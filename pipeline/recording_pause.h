#pragma once
// The pause of a recording: a pause gate (media/filters/pause_gate.h) stands in front of each
// input of the multiplexer, all sharing one pause clock, so that a pause cuts picture and sound
// out of the file at the same stream times and moves what follows earlier by the same amount.
// The gates stand after the silence filler and the compressor: the filler sees the sound as the
// device gives it and never takes a pause for a gap to fill, and the file gets no gap either.
//
// The recording's controller pauses and resumes at the graph's stream time of that moment.
// While paused the sources go on delivering and the gates let nothing through; the recording's
// own time (the graph's running time less its pauses) stands still. A recording ended while
// paused ends its pause at the stop: the streams then reach the multiplexer at the stop as they
// are stamped there, so the ending by stream control completes as it does without a pause.
#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "filterkit/com_object.h"
#include "filterkit/media_type.h"
#include "media/filters/pause_clock.h"
#include "media/filters/pause_gate.h"

namespace pipeline {

class RecordingPause {
public:
    RecordingPause() = default;
    RecordingPause(const RecordingPause&) = delete;
    RecordingPause& operator=(const RecordingPause&) = delete;
    ~RecordingPause();

    // Splices a gate between each connected input of the multiplexer and what feeds it, with a
    // new clock, before the graph runs. When one cannot be placed the graph is left as it was
    // and the recording runs without a pause (false).
    bool PlaceGates(IGraphBuilder* graph, IBaseFilter* multiplexer);
    // The graph was released: no recording to pause.
    void Forget();

    // The gates stand in the recording running now: it can be paused.
    bool Offered() const { return !gates_.empty(); }
    bool Paused() const { return clock_ && clock_->Paused(); }
    // Pauses or resumes now; false when not offered, already so, or the graph does not run.
    bool Pause();
    bool Resume();
    // The time the recording has been paused so far (100 ns units), the pause going on included.
    REFERENCE_TIME PausedSoFar() const;
    // For the recording's ending at reference time `stop`: a pause going on ends there, and the
    // stop is given as the streams are stamped when they reach the multiplexer.
    REFERENCE_TIME MultiplexerStop(REFERENCE_TIME stop);

private:
    // One gate spliced in: the pins it stands between and the type they were connected with.
    struct Splice {
        filterkit::ComPtr<IPin> Upstream;
        filterkit::ComPtr<IPin> Input;
        filterkit::MediaType Type;
        filterkit::ComPtr<tolvi::media::PauseGate> Gate;
    };
    HRESULT SpliceIn(IGraphBuilder* graph, Splice& splice);
    static void Undo(IGraphBuilder* graph, Splice& splice);

    std::shared_ptr<tolvi::media::PauseClock> clock_;
    std::vector<filterkit::ComPtr<tolvi::media::PauseGate>> gates_;
};

}  // namespace pipeline
