// "Repair Avi...": an AVI file that a recording left incomplete (the process died: zero sizes
// in its headers, no index) is written again, complete, into a copy beside it,
// "<name> (repaired).avi"; the file itself is only read. The copy is made on a worker thread
// with a progress window (a bar and Cancel) owned by the main window; the result is told in a
// message box.
#include "forms/application.h"
#include "forms/error.h"
#include "forms/format.h"
#include "forms/open_dialog.h"
#include "main_form.h"

using tolvi::avi::RepairOutcome;

namespace {

// The message the repair's worker posts to the main window when it has ended.
UINT RepairEndedMessage() {
    static const UINT message = RegisterWindowMessageW(L"Tolvi.AviRepairEnded");
    return message;
}

}  // namespace

void TMainForm::WireRepairMessages() {
    AddMessageHandler(RepairEndedMessage(), [this](const forms::Message&) -> forms::MessageResult {
        RepairAviEnded();
        return 0;
    });
}

// Asks for the file (proposing none) and starts its repair. While a repair runs, its progress
// window is brought forward instead.
void TMainForm::RepairAvi1Click(forms::MenuItem&) {
    if (RepairTask) {
        RepairTask->BringToFront();
        return;
    }
    forms::OpenDialog dialog;
    dialog.Filter = L"avi|*.avi";
    if (!dialog.Execute(Handle())) return;
    if (RepairTask) return;  // a repair started from the other menu while the dialog was open
    RepairTask = std::make_unique<AviRepairTask>(dialog.FileName, Handle(), RepairEndedMessage(), Dpi());
}

// The worker has ended: its window goes, and the user is told how it went (nothing when the
// user cancelled it: the unfinished copy is gone).
void TMainForm::RepairAviEnded() {
    if (!RepairTask || !RepairTask->Ended()) return;
    const std::wstring path = RepairTask->Path();
    const AviRepairTask::Outcome outcome = RepairTask->Take();
    RepairTask.reset();
    if (!outcome.result) throw forms::Error(outcome.error);
    const tolvi::avi::RepairResult& result = *outcome.result;
    auto& application = forms::Application::Instance();
    switch (result.outcome) {
        case RepairOutcome::Repaired:
            application.ShowInformation(
                Handle(),
                forms::Format(L"The repaired copy is %s: %u frames of picture, %u.%03u seconds.", result.copy,
                              result.video_frames, unsigned(result.seconds), unsigned(result.seconds * 1000) % 1000));
            break;
        case RepairOutcome::AlreadyWhole:
            application.ShowInformation(Handle(),
                                        forms::Format(L"%s is whole already: nothing to repair, no copy made.", path));
            break;
        case RepairOutcome::NotAvi:
            throw forms::Error(forms::Format(L"%s is not an AVI file: it cannot be repaired", path));
        case RepairOutcome::Cancelled:
            break;
    }
}
