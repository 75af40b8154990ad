// Recording commands ("Start Capture Avi", "Stop Capture Avi"), the status line's timer, and
// the end of the Windows session, which must not cut a recording short.
#include <optional>

#include "forms/guard.h"
#include "main_form.h"
#include "recording_shortfall.h"
#include "recording_text.h"
#include "save_dialog_request.h"

namespace app {

// Asks for the file (proposing the date and time as its name, .mp4 for an MP4 recording and
// .avi for any other) and records into it: the graph
// is stopped, which ends a recording under way, and started again with the new file. A
// cancelled dialog changes nothing.
void TMainForm::StartCapture1Click(forms::MenuItem&) {
    if (!AskForFile(SaveDialog, Handle(), CompressorList.Choice().FileExtension())) return;
    Pipeline.Session().AskToRecord(SaveDialog.FileName);
    const pipeline::Ended ended = Capture.StopIfOffered();
    Capture.StartIfOffered();
    ReportShortfall(ended);
}

// Ends the recording and goes on with a preview.
void TMainForm::StopCapture1Click(forms::MenuItem&) {
    const pipeline::Ended ended = Capture.StopIfOffered();
    Pipeline.Session().ForgetAskedFile();
    Capture.StartIfOffered();
    ReportShortfall(ended);
}

// The graph's running time and, while a recording runs, its file. Nothing while no graph is
// held; a graph left over from a Start that failed records nothing.
void TMainForm::TimerTimer() {
    const std::optional<LONGLONG> position = Pipeline.RunningTime();
    if (!position) return;
    StatusBar.SetSimpleText(StatusLineText(*position, Pipeline.Session().RecordingFile()));
}

}  // namespace app
