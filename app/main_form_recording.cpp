// Recording commands ("Start Capture Avi", "Stop Capture Avi", "Pause Capture Avi"), the status
// line's timer, and the end of the Windows session, which must not cut a recording short.
#include <optional>

#include "forms/guard.h"
#include "main_form.h"
#include "recording_text.h"
#include "save_dialog_request.h"

namespace app {

// Asks for the file (proposing the date and time as its name, .mp4 for an MP4 recording and
// .avi for any other) and records into it: the graph
// is stopped, which ends a recording under way, and started again with the new file. A
// cancelled dialog changes nothing.
void TMainForm::StartCapture1Click(forms::MenuItem&) {
    if (!AskForFile(SaveDialog, Handle(), CompressorList.Choice().FileExtension())) return;
    Capture.Record(SaveDialog.FileName);
}

// Ends the recording and goes on with a preview.
void TMainForm::StopCapture1Click(forms::MenuItem&) { Capture.EndRecording(); }

// Pauses the recording, or resumes it while it is paused: nothing is recorded meanwhile, and
// the file goes on without the pause. The items and the status line say so at once.
void TMainForm::PauseCapture1Click(forms::MenuItem&) {
    pipeline::RecordingPause& pause = Pipeline.Pausing();
    if (pause.Paused())
        pause.Resume();
    else
        pause.Pause();
    Capture.ShowPause();
    TimerTimer();
}

// The graph's running time less the recording's pauses (standing still while paused, and then
// marked so) and, while a recording runs, its file. Nothing while no graph is held; a graph left
// over from a Start that failed records nothing.
void TMainForm::TimerTimer() {
    const std::optional<LONGLONG> position = Pipeline.RunningTime();
    if (!position) return;
    StatusBar.SetSimpleText(StatusLineText(*position, Pipeline.Session().RecordingFile(), Pipeline.Pausing().Paused()));
}

}  // namespace app
