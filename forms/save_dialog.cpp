#include "save_dialog.h"

#include "file_dialog.h"

namespace forms {

bool SaveDialog::Execute(HWND owner) {
    static const auto show = FileDialogEntry("GetSaveFileNameW", L"The save dialog is not available (comdlg32.dll).");
    return RunFileDialog(show, owner, Filter, DefaultExt, OFN_OVERWRITEPROMPT, FileName);
}

}  // namespace forms
