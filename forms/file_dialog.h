#pragma once
// What the open and the save dialog share: comdlg32 loaded when a dialog is first shown (it
// brings the printing libraries along, which the program never needs otherwise; it stays for
// the process's life), and one run of the common file dialog.
#include <windows.h>

#include <commdlg.h>

#include <string>

namespace forms {

using FileDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

// comdlg32's function `name`; raises `unavailable` when it is missing.
FileDialogFunction FileDialogEntry(const char* name, const wchar_t* unavailable);

// Shows the dialog through `show` with `filter` ("description|pattern|..."), `fileName`
// proposed (empty: none), `defaultExt` (empty: none) and `flags`. The process's current folder
// stays where it was: programs started later by a bare name must not be looked for in the
// folder the user chose from. True when the user confirmed a path (then in fileName).
bool RunFileDialog(FileDialogFunction show, HWND owner, const std::wstring& filter, const std::wstring& defaultExt,
                   DWORD flags, std::wstring& fileName);

}  // namespace forms
