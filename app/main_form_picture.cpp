// The picture commands: the mirrored preview ("镜像") and Save Picture, both served by the
// mirror filter that Start puts into the preview stream (preview_mirroring.h).
#include "forms/error.h"
#include "main_form.h"
#include "forms/format.h"
#include "media/picture/png_file.h"
#include "recording_text.h"

using tolvi::media::CapturedFrame;

namespace {

// How long Save Picture waits for the camera's next frame.
constexpr DWORD kFrameWaitMs = 2000;

}  // namespace

void TMainForm::EnableSavePicture(bool enabled) {
    SavePicture1->SetEnabled(enabled);
    SavePicture2->SetEnabled(enabled);
}

// Turns the mirrored preview on or off (preview_mirroring.h); the check shows which.
void TMainForm::Mirror1Click(forms::MenuItem&) {
    Mirror.Toggle();
    Mirror1->SetChecked(Mirror.On());
}

// Asks for the file (proposing the date and time as its name, as a recording does) and writes
// the camera's next frame into it as PNG, at the camera's size and as the camera sees it (not
// mirrored). A cancelled dialog changes nothing.
void TMainForm::SavePicture1Click(forms::MenuItem&) {
    if (!AskForFile(L"png")) return;
    const std::wstring file = SaveDialog.FileName;
    // The graph may have ended while the dialog was open.
    std::optional<CapturedFrame> frame;
    if (Mirror.Filter()) frame = Mirror.Filter()->NextFrame(kFrameWaitMs);
    if (!frame)
        throw forms::Error(forms::Format(L"Cannot save the picture to %s: no picture came from the camera", file));
    tolvi::media::WritePictureFile(file, *frame);
}
