// The picture commands: the mirrored preview ("镜像") and Save Picture, both served by the
// mirror filter that Start puts into the preview stream (pipeline/preview_mirroring.h).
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

// Turns the mirrored preview on or off (pipeline/preview_mirroring.h); the check shows which.
void TMainForm::Mirror1Click(forms::MenuItem&) {
    Pipeline.Mirror().Toggle();
    Mirror1->SetChecked(Pipeline.Mirror().On());
}

// Asks for the file (proposing the date and time as its name, as a recording does) and asks the
// mirror for the camera's next frame, which PictureArrived writes as PNG, at the camera's size
// and as the camera sees it (not mirrored). Nothing waits on the window's thread: the window
// goes on handling every message (a tray click, a graph error that releases the graph) while
// the frame is on its way. A cancelled dialog changes nothing.
void TMainForm::SavePicture1Click(forms::MenuItem&) {
    if (!AskForFile(L"png")) return;
    const std::wstring file = SaveDialog.FileName;
    // The graph may have ended while the dialog was open.
    if (!Pipeline.Mirror().Filter())
        throw forms::Error(forms::Format(L"Cannot save the picture to %s: no picture came from the camera", file));
    HWND window = Handle();
    AwaitedPicture = {file, Pipeline.Mirror().Filter()->RequestFrame(
                                [window] { PostMessageW(window, kPictureArrivedMessage, 0, 0); })};
    PictureWait.SetEnabled(false);
    PictureWait.SetEnabled(true);
}

void TMainForm::WireSavePicture() {
    PictureWait.SetInterval(kFrameWaitMs);
    PictureWait.OnTimer = [this] { PictureNotArrived(); };
    AddMessageHandler(kPictureArrivedMessage, [this](const forms::Message&) -> forms::MessageResult {
        PictureArrived();
        return 0;
    });
}

// The frame came (a message left over from a request since replaced finds nothing to take).
void TMainForm::PictureArrived() {
    if (!AwaitedPicture.Frame) return;
    std::optional<CapturedFrame> frame = AwaitedPicture.Frame->Take();
    if (!frame) return;
    const std::wstring file = AwaitedPicture.File;
    EndPictureRequest();
    tolvi::media::WritePictureFile(file, *frame);
}

void TMainForm::PictureNotArrived() {
    if (!AwaitedPicture.Frame) return;
    const std::wstring file = AwaitedPicture.File;
    EndPictureRequest();
    throw forms::Error(forms::Format(L"Cannot save the picture to %s: no picture came from the camera", file));
}

void TMainForm::EndPictureRequest() {
    PictureWait.SetEnabled(false);
    AwaitedPicture = {};
}
