#pragma once
// Opening a web address in the browser that the system registers for HTML files: its
// executable is found in the registry and started directly with the address as its one
// argument.
#include <windows.h>

#include <string>

namespace app {

// The executable of the command that opens HTML files
// (HKEY_CLASSES_ROOT\htmlfile\shell\open\command), or "Iexplore.exe" when there is none.
// Raises forms::Error when the command is stored as something other than text.
std::wstring DefaultBrowserPath();

// The executable of a browser command line: the text between its first two double quotes;
// without them, the text up to and including the first ".exe", or else up to the first space;
// "Iexplore.exe" when that leaves nothing.
std::wstring BrowserPathOfCommand(const std::wstring& command);

// The program to start for a browser path: a full path as it is, when the file exists; a bare
// name ("Iexplore.exe") found in the system folder, the Windows folder or the program-files
// folders' "Internet Explorer", never in the current folder; "" when there is none, or for a
// relative path with folders in it.
std::wstring BrowserExecutable(const std::wstring& path);
bool IsFullPath(const std::wstring& path);
// An http: or https: address, the only ones a link opens.
bool IsWebAddress(const std::wstring& address);

// Starts the default browser with the address, an http: or https: one. Every failure is
// silent: a link that cannot be opened (another kind of address, no browser found) changes
// nothing.
void OpenUrlInBrowser(HWND owner, const std::wstring& address) noexcept;

}  // namespace app
