// Recording commands ("Start Capture Avi", "Stop Capture Avi"), the status line's timer, and
// the end of the Windows session, which must not cut a recording short.
#include "main_form.h"
#include "recording_text.h"

// Asks for the file (proposing the date and time as its name) and records into it: the graph
// is stopped, which ends a recording under way, and started again with the new path. A
// cancelled dialog changes nothing.
void TMainForm::StartCapture1Click(forms::MenuItem&) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SaveDialog.FileName = ProposedFileName(now);
    if (!SaveDialog.Execute(Handle())) return;
    CaptureFileName = SaveDialog.FileName;
    FileBeingRecorded.clear();  // the recording under way ends, and the new path must stay
    Stop1->Click();
    Start1->Click();
}

// Ends the recording and goes on with a preview.
void TMainForm::StopCapture1Click(forms::MenuItem&) {
    Stop1->Click();
    CaptureFileName.clear();
    Start1->Click();
}

// The graph's running time and, while a recording runs, its path. " Capture:" is shown only
// while the graph runs (Stop enabled): a graph left over from a Start that failed records
// nothing.
void TMainForm::TimerTimer() {
    if (!CaptureGraph.Active()) return;
    LONGLONG position = 0;
    CaptureGraph.MediaSeeking()->GetCurrentPosition(&position);
    StatusBar.SetSimpleText(StatusLineText(position, Stop1->Enabled() ? CaptureFileName : std::wstring()));
}

// Windows ends the process soon after WM_ENDSESSION returns: the graph is stopped and released
// now, so that the file being recorded is finished.
void TMainForm::AttachSessionEnd() {
    SetMessageHandler(WM_ENDSESSION, [this](const forms::Message& message) -> forms::MessageResult {
        if (message.wParam) {
            Stop1->Click();
            CaptureGraph.SetActive(false);
        }
        return 0;
    });
}
