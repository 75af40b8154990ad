#pragma once
// The steps the capture commands share: Start's (the choices read from the menus, the pipeline's
// Start, then the command state, Save Picture and the timer), Stop's (the timer off, Start enabled
// and Stop disabled, the graph stopped and released, then cleared), a release of the graph, the
// recording commands' restart (Stop's steps while Stop is offered, Start's while Start is), and
// the end of the Windows session. Start, Stop, Start/Stop Capture Avi, the device picks, closing
// and the graph's error events all take them from here, never through a menu item.
#include <windows.h>

#include "pipeline/capture_pipeline.h"

namespace app {

class TMainForm;

class CaptureSteps {
public:
    explicit CaptureSteps(TMainForm& form) : form_(form) {}
    CaptureSteps(const CaptureSteps&) = delete;
    CaptureSteps& operator=(const CaptureSteps&) = delete;

    // Builds the graph afresh from the choices the menus check and runs it; a compressor that
    // refused is reported once the command state is set.
    void Start();
    // The command state first, then the graph: stopped (a recording first ends its streams, so
    // the file holds every frame it was given), released, cleared.
    pipeline::Ended Stop(pipeline::RecordingSession::Ending how);
    // Releases the graph; a recording it was making is finished with it.
    void Release(pipeline::RecordingSession::Ending how);
    // Stop's and Start's steps, taken only while the command is offered: before any camera could
    // be chosen neither runs, and while a graph is stopped only Start does.
    pipeline::Ended StopIfOffered();
    void StartIfOffered();
    // Start and Stop, from what the graph does: while it runs Stop is offered and Start is not,
    // while it is stopped the other way round.
    void ShowGraphStopped() { ShowGraph(false); }
    // Windows may end the process as soon as this returns: the graph is stopped and released now,
    // so that the file being recorded is complete, also when the stop fails. A failed stop is
    // reported as any error, which the application does not show while the session ends.
    void EndSession();

private:
    void ShowGraph(bool running);

    TMainForm& form_;
};

}  // namespace app
