#pragma once
// The shell functions the program calls (the notification-area icon, starting a program, the
// user's known folders), with the shell's library loaded when one is first called rather than at
// the process's start: the icon is added once the picture is on its way, and links are rare, so the
// library and everything it brings along stay off the way to the first frame.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace forms {

// Shell_NotifyIconW; FALSE when the shell's library is missing.
BOOL ShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data);

// ShellExecuteW's "open" of file with parameters, shown normally; false when it failed or the
// shell's library is missing.
bool ShellOpen(HWND owner, const wchar_t* file, const wchar_t* parameters);

// The path of one of the user's known folders (FOLDERID_Videos...), made when it is missing;
// empty when the shell cannot give it (or its library is missing).
std::wstring KnownFolderPath(REFKNOWNFOLDERID folder);

}  // namespace forms
