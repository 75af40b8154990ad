#include "open_dialog.h"

#include "file_dialog.h"

namespace forms {

bool OpenDialog::Execute(HWND owner) {
    static const auto show = FileDialogEntry("GetOpenFileNameW", L"The open dialog is not available (comdlg32.dll).");
    return RunFileDialog(show, owner, Filter, {}, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, FileName);
}

}  // namespace forms
