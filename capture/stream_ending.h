#pragma once
// The end of a recording that is not a fault: every capture stream ends at one stream time,
// what the graph still holds (a compressor's queue) reaches the multiplexer, and only then is
// the graph stopped, so the file holds every frame the sources delivered before that time.
//
//   1. The stop time is now on the graph's clock. Each source's connected capture pins are told
//      to stop there (ICaptureGraphBuilder2::ControlStream; where the builder does not do it,
//      Wine's answers E_NOTIMPL, IAMStreamControl::StopAt on the pins, sending one extra sample
//      past the stop as the documentation asks of capture pins), and so is each connected input
//      of the multiplexer, with a cookie (at the time the streams carry there, where filters
//      stamp them anew: MultiplexerStopTime): the multiplexer says with EC_STREAM_CONTROL_STOPPED
//      when a stream has reached its stop, that is when everything before it is in.
//   2. The graph's events are waited for, at most `bound`: the streams are in once every input
//      of the multiplexer has said so, or once the graph reports EC_COMPLETE (every stream
//      ended and the file is complete). An error event (a device lost, a failed write) ends
//      the wait at once: that recording ends as a fault does.
//   3. The graph is stopped, whatever came of the wait.
//
// The wait runs on the calling (window) thread without dispatching its posted messages, input
// or timers, so no handler of the program runs while the graph is half-ended (a click that
// releases the graph, a timer that reads it, the graph's own event window); messages sent from
// other threads are served meanwhile (a video renderer's thread may send to its owner window).
// The window so stops answering for the time of the wait, never longer than `bound`.
#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace capture {

// A graph event taken off the graph's queue during the wait that was not the ending's own:
// for the caller to handle as it handles the graph's events (its parameters were freed; those
// the caller's handler reads are numbers, or pointers not referenced, as event parameters are).
struct GraphEvent {
    long Code = 0;
    LONG_PTR Param1 = 0;
    LONG_PTR Param2 = 0;
};

// One stream into the multiplexer: its input pin's name and major type, and whether it had
// reached its stop when the graph was stopped.
struct EndedStream {
    std::wstring Input;
    GUID MajorType = GUID_NULL;
    bool Ended = false;
};

struct RecordingEnding {
    enum class Outcome {
        EndedCleanly,  // every stream reached the multiplexer up to the stop time
        TimedOut,      // the bound passed first: what had not arrived was stopped with the graph
        Fault,         // an error event came during the wait (in Events)
        NotRunning,    // the graph did not run: it was only stopped
    };
    Outcome Result = Outcome::NotRunning;
    // The stop time as the graph's position then (IMediaSeeking, 100 ns units since the graph
    // ran; Wine's graph reports about 0.2 s more than its filters' stream time).
    REFERENCE_TIME StopTime = 0;
    std::vector<EndedStream> Streams;
    // The graph reported EC_COMPLETE: the multiplexer had every end of stream and completed
    // the file before the graph was stopped.
    bool FileComplete = false;
    std::chrono::milliseconds Waited{0};
    // What the capture graph builder's ControlStream answered for the first source (S_OK, or
    // E_NOTIMPL under Wine, where the pins are told directly).
    HRESULT ControlStreamResult = S_OK;
    // Units the loss counters counted while the graph was stopped (thrown away by the stop).
    std::uint64_t LostAtStop = 0;
    // The graph's Stop: the caller raises on a failure (Check).
    HRESULT StopResult = S_OK;
    // The graph's other events taken during the wait, in their order.
    std::vector<GraphEvent> Events;

    bool Clean() const { return Result == Outcome::EndedCleanly; }
    // The streams that had not reached their stop.
    std::size_t StreamsNotEnded() const;
};

struct EndingOptions {
    std::chrono::milliseconds Bound{2000};
    // Counters of units dropped so far by filters of the graph (a compressor's dropped frames),
    // read before and after the graph's Stop: what the stop threw away is their difference.
    std::vector<std::function<std::uint64_t()>> LossCounters;
    // Where filters between the sources and the multiplexer stamp the streams anew (a recording's
    // pauses cut out and what follows moved earlier), the multiplexer sees the stop at another
    // time: called once with the stop time, before any source is told, it gives that time.
    std::function<REFERENCE_TIME(REFERENCE_TIME)> MultiplexerStopTime;
};

// Ends the recording of the running graph whose sources are `sources` and whose multiplexer is
// `multiplexer` (see above) and stops the graph. graph: the filter graph manager (IGraphBuilder
// or IFilterGraph); builder: its capture graph builder (may be null: the pins are told
// directly). A graph that is not running is only stopped.
RecordingEnding EndRecording(IFilterGraph* graph, ICaptureGraphBuilder2* builder, IBaseFilter* multiplexer,
                             std::span<IBaseFilter* const> sources, const EndingOptions& options = {});

// "ended cleanly at 12.345 s", "timed out after 2000 ms: 1 of 2 streams had not reached the
// multiplexer, 3 frames thrown away at the stop", for logs and the user's message.
std::wstring DescribeEnding(const RecordingEnding& ending);

}  // namespace capture
