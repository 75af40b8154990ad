#pragma once
// The program's capture graph, built, run, stopped and released from plain choices: the camera
// and the sound device (their monikers), their formats and the sound's input line, the mirror,
// the compression and the file to record. It holds the graph component and what it brings into
// the graph (the video renderer, shown inside an owner window; the two sources), the preview's
// mirror filter and the recording session, and reports what happened as plain results (choices.h);
// its own errors are pipeline::Error (errors.h), the capture components' capture::Error.
//
// A Start builds a fresh graph: formats first, while the pins are unconnected, then the file
// output, the sound's meter, the preview stream, the streams to record; then it runs it. The
// preview (and the meter) is left out when it cannot be built; the file output and the streams
// into it must be built, or the Start fails with the path and the reason, leaving its partly
// built graph for the next Start to clear. A recording with nothing to record (no camera, no
// sound) is refused before anything is built.
// Every way a graph ends stops it first, so that a file being written is complete.
#include <windows.h>
#include <dshow.h>

#include <optional>

#include "capture/file_output.h"
#include "capture/filter_graph.h"
#include "capture/source_filter.h"
#include "capture/video_window.h"
#include "choices.h"
#include "filterkit/com_object.h"
#include "media/filters/mjpeg_compressor.h"
#include "oriented_streams.h"
#include "media/filters/mp4_recorder.h"
#include "preview_mirroring.h"
#include "recording_pause.h"
#include "recording_session.h"
#include "sound_metering.h"

namespace pipeline {

class CapturePipeline {
public:
    CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // The window the preview is shown in (the renderer fills its client area and passes the mouse
    // on to it); FitPicture when that window's size changed.
    void SetPictureOwner(HWND owner) { renderer_.SetOwner(owner); }
    void FitPicture() { renderer_.UpdatePosition(); }

    // The camera and the sound device Start uses, by their monikers: attached to the graph, whose
    // next activation binds them (a null moniker leaves the source attached with no device, which
    // binds nothing). Drop detaches the source and forgets its device.
    void ChooseCamera(IMoniker* device);
    void ChooseSound(IMoniker* device);
    void DropCamera();
    void DropSound();
    bool CameraAttached() const { return camera_.FilterGraph() == &graph_; }
    bool SoundAttached() const { return sound_.FilterGraph() == &graph_; }

    // Start's steps, from the graph's clearing to its run (see above). The file recorded into is
    // the one the session was asked for.
    Started Start(const StartChoices& choices);
    // Stops the graph, releases it (the session ended as how says) and clears it; a graph that
    // fails to stop raises and is left held, for the next Start to clear.
    Ended Stop(RecordingSession::Ending how);
    // Releases the graph, stopped first; a recording it was making is finished with it.
    Ended Release(RecordingSession::Ending how);
    // For an end that cannot report (the Windows session ending): a recording still ends its
    // streams first (at most the ending's bound), then the graph is stopped and released whatever
    // the stop answers, which is returned.
    HRESULT StopAndRelease(RecordingSession::Ending how) noexcept;

    // How long the graph has run (100 ns units), less the recording's pauses; none while no
    // graph is held.
    std::optional<LONGLONG> RunningTime() const;

    // The parts, for the device picks that read a device's pins and pages and for tests.
    capture::TFilterGraph& Graph() { return graph_; }
    const capture::TFilterGraph& Graph() const { return graph_; }
    capture::TFilter& Camera() { return camera_; }
    capture::TFilter& Microphone() { return sound_; }
    capture::TVideoWindow& Renderer() { return renderer_; }
    // The mirror flag (read for every frame, so a change shows at once) and the filter a frame
    // can be taken from.
    PreviewMirroring& Mirror() { return mirror_; }
    const PreviewMirroring& Mirror() const { return mirror_; }
    // The sound level meter of the graph held (none without a sound device).
    const SoundMetering& SoundMeter() const { return soundMeter_; }
    SoundMetering& SoundMeter() { return soundMeter_; }
    // A new orientation for the graph held now, taken by its filters from the next frame on:
    // false when the graph has to be started again to show it (see OrientedStreams::Apply).
    bool Reorient(tolvi::media::Orientation orientation) {
        return !session_.HoldsGraph() || orientation_.Apply(orientation);
    }
    // What the graph does, the file asked for and the file being recorded.
    RecordingSession& Session() { return session_; }
    const RecordingSession& Session() const { return session_; }
    // The pause of the recording running now (offered while one runs).
    RecordingPause& Pausing() { return pause_; }
    const RecordingPause& Pausing() const { return pause_; }

private:
    // The one place where a held graph is stopped. A recording that does not end in a fault
    // first has its capture streams ended at one stream time and drained into the multiplexer;
    // what that could not bring in is returned as the text to show.
    std::optional<std::wstring> StopGraph(RecordingSession::Ending how);
    std::optional<std::wstring> EndRecordingStreams();
    void SetSoundFormatAndInputLine(const StartChoices& choices);
    void SetPictureFormat(const FormatChoice& format);
    void LeaveRecordingOut(capture::FileOutput& output);

    // The renderer is the graph's first component, the sources follow as they are chosen. The
    // mirror (whose flag the filter reads) outlives the graph, which is declared last so that it
    // is released first, with every component still there.
    capture::TVideoWindow renderer_{L"VideoWindow"};
    capture::TFilter camera_{L"VideoSourceFilter"};
    capture::TFilter sound_{L"AudioSourceFilter"};
    PreviewMirroring mirror_;
    SoundMetering soundMeter_;
    OrientedStreams orientation_;
    RecordingSession session_;
    // The program's compressor in the recording running now; null when none is.
    filterkit::ComPtr<tolvi::media::MjpegCompressor> compressor_;
    // The MP4 recorder of the recording running now (also its multiplexer_); null when none is.
    filterkit::ComPtr<tolvi::media::Mp4Recorder> mp4_;
    // The multiplexer of the recording running now, where its streams are ended; null when none is.
    Microsoft::WRL::ComPtr<IBaseFilter> multiplexer_;
    RecordingPause pause_;
    capture::TFilterGraph graph_;
};

}  // namespace pipeline
