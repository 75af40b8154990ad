#include "save_dialog_request.h"

#include <string>

#include "recording_text.h"

namespace app {

bool AskForFile(forms::SaveDialog& dialog, HWND owner, const wchar_t* extension) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    dialog.FileName = ProposedFileName(now);
    dialog.DefaultExt = extension;
    dialog.Filter = std::wstring(extension) + L"|*." + extension;
    return dialog.Execute(owner);
}

}  // namespace app
