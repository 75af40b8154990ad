// Recording commands ("Start Capture Avi", "Stop Capture Avi"), the status line's timer, and
// the end of the Windows session, which must not cut a recording short.
#include <optional>

#include "forms/guard.h"
#include "main_form.h"
#include "recording_shortfall.h"
#include "recording_text.h"
#include "save_dialog_request.h"

namespace app {

// Asks for the file (proposing the date and time as its name) and records into it: the graph
// is stopped, which ends a recording under way, and started again with the new file. A
// cancelled dialog changes nothing.
void TMainForm::StartCapture1Click(forms::MenuItem&) {
    if (!AskForFile(SaveDialog, Handle(), L"avi")) return;
    Pipeline.Session().AskToRecord(SaveDialog.FileName);
    const pipeline::Ended ended = StopIfOffered();
    StartIfOffered();
    ReportShortfall(ended);
}

// Ends the recording and goes on with a preview.
void TMainForm::StopCapture1Click(forms::MenuItem&) {
    const pipeline::Ended ended = StopIfOffered();
    Pipeline.Session().ForgetAskedFile();
    StartIfOffered();
    ReportShortfall(ended);
}

// Stop's and Start's steps, taken only while the command is offered (its main-menu item is
// enabled): before any camera could be chosen neither runs, and while a graph is stopped only
// Start does.
pipeline::Ended TMainForm::StopIfOffered() {
    if (!Commands.Stop.Enabled()) return {};
    return StopGraph(pipeline::RecordingSession::Ending::Stopped);
}
void TMainForm::StartIfOffered() {
    if (Commands.Start.Enabled()) StartGraph();
}

// The graph's running time and, while a recording runs, its file. Nothing while no graph is
// held; a graph left over from a Start that failed records nothing.
void TMainForm::TimerTimer() {
    const std::optional<LONGLONG> position = Pipeline.RunningTime();
    if (!position) return;
    StatusBar.SetSimpleText(StatusLineText(*position, Pipeline.Session().RecordingFile()));
}

// Windows may end the process as soon as this returns: the graph is stopped and released now,
// so that the file being recorded is complete, also when the stop fails. A failed stop is
// reported as any error, which the application does not show while the session ends.
void TMainForm::SessionEnds() {
    Timer.SetEnabled(false);
    SetCaptureCommands(GraphState::Stopped);
    Commands.SavePicture.SetEnabled(false);
    const HRESULT hr = Pipeline.StopAndRelease(pipeline::RecordingSession::Ending::SessionEnded);
    if (FAILED(hr)) forms::ReportUnhandledError(capture::ErrorText(hr));
}

}  // namespace app
