#include "avi_repair.h"

#include "forms/application.h"
#include "forms/error.h"
#include "forms/form.h"
#include "forms/format.h"
#include "forms/open_dialog.h"

namespace app {

using tolvi::avi::RepairOutcome;

namespace {

// The message the repair's worker posts to the main window when it has ended.
UINT RepairEndedMessage() {
    static const UINT message = RegisterWindowMessageW(L"Tolvi.AviRepairEnded");
    return message;
}

}  // namespace

AviRepair::AviRepair(forms::Form& form) : form_(form) {
    form_.AddMessageHandler(RepairEndedMessage(), [this](const forms::Message&) -> forms::MessageResult {
        Ended();
        return 0;
    });
}

void AviRepair::AskAndStart() {
    if (task_) {
        task_->BringToFront();
        return;
    }
    forms::OpenDialog dialog;
    dialog.Filter = L"avi|*.avi";
    if (!dialog.Execute(form_.Handle())) return;
    if (task_) return;  // a repair started from the other menu while the dialog was open
    task_ = std::make_unique<AviRepairTask>(dialog.FileName, form_.Handle(), RepairEndedMessage(), form_.Dpi());
}

// The worker has ended: its window goes, and the user is told how it went (nothing when the
// user cancelled it: the unfinished copy is gone).
void AviRepair::Ended() {
    if (!task_ || !task_->Ended()) return;
    const std::wstring path = task_->Path();
    const AviRepairTask::Outcome outcome = task_->Take();
    task_.reset();
    if (!outcome.result) throw forms::Error(outcome.error);
    const tolvi::avi::RepairResult& result = *outcome.result;
    auto& application = forms::Application::Instance();
    switch (result.outcome) {
        case RepairOutcome::Repaired:
            application.ShowInformation(
                form_.Handle(),
                forms::Format(L"The repaired copy is %s: %u frames of picture, %u.%03u seconds.", result.copy,
                              result.video_frames, unsigned(result.seconds), unsigned(result.seconds * 1000) % 1000));
            break;
        case RepairOutcome::AlreadyWhole:
            application.ShowInformation(form_.Handle(),
                                        forms::Format(L"%s is whole already: nothing to repair, no copy made.", path));
            break;
        case RepairOutcome::NotAvi:
            throw forms::Error(forms::Format(L"%s is not an AVI file: it cannot be repaired", path));
        case RepairOutcome::Cancelled:
            break;
    }
}

}  // namespace app
