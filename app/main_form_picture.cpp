// The picture commands: the mirrored preview ("镜像") and Save Picture, both served by the
// mirror filter that Start puts into the preview stream (pipeline/preview_mirroring.h). The frame
// Save Picture asked for is PictureToSave's (picture_request.h).
#include "main_form.h"
#include "save_dialog_request.h"

namespace app {

// Turns the mirrored preview on or off (pipeline/preview_mirroring.h); the check shows which.
void TMainForm::Mirror1Click(forms::MenuItem&) {
    Pipeline.Mirror().Toggle();
    Commands.Mirror.SetChecked(Pipeline.Mirror().On());
}

// Asks for the file (proposing the date and time as its name, as a recording does) and asks the
// mirror for the camera's next frame, which is written as PNG once it has come. Nothing waits on
// the window's thread: the window goes on handling every message (a tray click, a graph error
// that releases the graph) while the frame is on its way. A cancelled dialog changes nothing.
void TMainForm::SavePicture1Click(forms::MenuItem&) {
    if (!AskForFile(SaveDialog, Handle(), L"png")) return;
    const std::wstring file = SaveDialog.FileName;
    // The graph may have ended while the dialog was open.
    if (!Pipeline.Mirror().Filter()) ThrowNoPictureCame(file);
    PictureToSave.Ask(file, *Pipeline.Mirror().Filter().Get());
}

}  // namespace app
