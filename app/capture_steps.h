#pragma once
// The steps the capture commands share: Start's (the choices read from the menus, the pipeline's
// Start, then the command state, Save Picture and the timer), Stop's (the timer off, Start enabled
// and Stop disabled, the graph stopped and released, then cleared), a release of the graph, the
// recording commands' restart (Stop's steps while Stop is offered, Start's while Start is), and
// the end of the Windows session. Start, Stop, Start/Stop Capture Avi, the device picks, closing
// and the graph's error events all take them from here, never through a menu item.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/capture_pipeline.h"

namespace app {

class TMainForm;

class CaptureSteps {
public:
    explicit CaptureSteps(TMainForm& form) : form_(form) {}
    CaptureSteps(const CaptureSteps&) = delete;
    CaptureSteps& operator=(const CaptureSteps&) = delete;

    // A feature whose choice every Start takes (the picture's orientation): it adds its choice to
    // those the menus check, before the graph is built.
    using ChoiceSource = std::function<void(pipeline::StartChoices& choices)>;
    void TakeChoice(ChoiceSource source) { choiceSources_.push_back(std::move(source)); }

    // Builds the graph afresh from the choices the menus check and the features give, and runs
    // it; a compressor that refused is reported once the command state is set.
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
    // Start Capture Avi's steps once the file is known: the graph is stopped, which ends a
    // recording under way, and started again recording into file. Stop Capture Avi's: the
    // recording ends and a preview goes on. What an ending could not bring into its file is said
    // once the steps are done.
    void Record(const std::wstring& file);
    void EndRecording();
    // Start and Stop, from what the graph does: while it runs Stop is offered and Start is not,
    // while it is stopped the other way round.
    void ShowGraphStopped() { ShowGraph(false); }
    // "Pause Capture Avi", offered while a recording that can be paused runs (Stop is offered),
    // reads "Resume Capture Avi" while it is paused.
    void ShowPause();
    // Windows may end the process as soon as this returns: the graph is stopped and released now,
    // so that the file being recorded is complete, also when the stop fails. A failed stop is
    // reported as any error, which the application does not show while the session ends.
    void EndSession();

private:
    void ShowGraph(bool running);

    TMainForm& form_;
    std::vector<ChoiceSource> choiceSources_;
};

}  // namespace app
