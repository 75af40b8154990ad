#pragma once
// The save dialog of Start Capture Avi and Save Picture.
#include <windows.h>

#include "forms/save_dialog.h"

namespace app {

// Shows dialog, proposing the date and time as the file's name, with extension as the default
// extension and the only filter; false when the user cancels.
bool AskForFile(forms::SaveDialog& dialog, HWND owner, const wchar_t* extension);

}  // namespace app
