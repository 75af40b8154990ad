#include "shell_api.h"

#include "loaded_library.h"

namespace forms {

namespace {

// Loaded on the first call and kept for the process's life.
const LoadedLibrary& Shell32() {
    static const LoadedLibrary library(L"shell32.dll");
    return library;
}

}  // namespace

BOOL ShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
    static const auto entry = Shell32().Get<decltype(&Shell_NotifyIconW)>("Shell_NotifyIconW");
    return entry ? entry(message, data) : FALSE;
}

bool ShellOpen(HWND owner, const wchar_t* file, const wchar_t* parameters) {
    static const auto entry = Shell32().Get<decltype(&ShellExecuteW)>("ShellExecuteW");
    // ShellExecuteW reports success as a value above 32.
    return entry && reinterpret_cast<INT_PTR>(entry(owner, L"open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32;
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID folder) {
    static const auto entry = Shell32().Get<decltype(&SHGetKnownFolderPath)>("SHGetKnownFolderPath");
    if (!entry) return {};
    PWSTR path = nullptr;
    const HRESULT hr = entry(folder, KF_FLAG_CREATE, nullptr, &path);
    std::wstring result = SUCCEEDED(hr) && path ? path : L"";
    CoTaskMemFree(path);  // given also when the call fails
    return result;
}

}  // namespace forms
