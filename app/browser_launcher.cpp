#include "browser_launcher.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "forms/registry_key.h"
#include "forms/shell_api.h"

namespace app {

namespace {

constexpr wchar_t kFallbackBrowser[] = L"Iexplore.exe";

std::wstring Lowercase(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The address as one argument of a command line: as it is, unless a space, a tab or a double
// quote would split or end it; then quoted as the system's argument splitting expects.
std::wstring AsOneArgument(const std::wstring& text) {
    if (!text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) return text;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a double quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // before the closing quote
    quoted += L'"';
    return quoted;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring WithoutTrailingSeparator(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// Where Windows keeps its own programs and Internet Explorer, in the order they are searched.
std::vector<std::wstring> WindowsProgramFolders() {
    std::vector<std::wstring> folders;
    wchar_t folder[MAX_PATH] = {};
    if (const UINT length = GetSystemDirectoryW(folder, MAX_PATH); length > 0 && length < MAX_PATH)
        folders.emplace_back(folder, length);
    if (const UINT length = GetWindowsDirectoryW(folder, MAX_PATH); length > 0 && length < MAX_PATH)
        folders.emplace_back(folder, length);
    for (const wchar_t* programFiles : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const std::wstring root = EnvironmentValue(programFiles);
        if (root.empty()) continue;
        const std::wstring internetExplorer = WithoutTrailingSeparator(root) + L"\\Internet Explorer";
        if (std::find(folders.begin(), folders.end(), internetExplorer) == folders.end())
            folders.push_back(internetExplorer);
    }
    return folders;
}

bool HasFolderPart(const std::wstring& path) { return path.find_first_of(L"\\/:") != std::wstring::npos; }

}  // namespace

bool IsFullPath(const std::wstring& path) {
    const bool drive =
        path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && path[1] == path[0];
    return drive || share;
}

std::wstring BrowserExecutable(const std::wstring& path) {
    if (IsFullPath(path)) return IsFile(path) ? path : std::wstring();
    // A relative path ("web\browse.exe", "C:browse.exe") would be found from the current
    // folder, which the user's own files share: never started.
    if (path.empty() || HasFolderPart(path)) return {};
    // A bare name: Windows' folders only, never the current one, where a program planted under
    // that name (in the downloads or the recordings) would otherwise run.
    const bool hasExtension = path.find(L'.') != std::wstring::npos;
    for (const std::wstring& folder : WindowsProgramFolders()) {
        const std::wstring candidate = WithoutTrailingSeparator(folder) + L"\\" + path;
        if (IsFile(candidate)) return candidate;
        if (!hasExtension && IsFile(candidate + L".exe")) return candidate + L".exe";
    }
    return {};
}

bool IsWebAddress(const std::wstring& address) {
    const std::wstring lower = Lowercase(address);
    return lower.starts_with(L"http:") || lower.starts_with(L"https:");
}

std::wstring BrowserPathOfCommand(const std::wstring& command) {
    std::wstring path;
    const size_t firstQuote = command.find(L'"');
    const size_t secondQuote = firstQuote == std::wstring::npos ? firstQuote : command.find(L'"', firstQuote + 1);
    if (secondQuote != std::wstring::npos) {
        path = command.substr(firstQuote + 1, secondQuote - firstQuote - 1);
    } else {
        // An unquoted program path may hold spaces ("C:\Program Files\..."): it ends with ".exe".
        std::wstring unquoted = command;
        unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), L'"'), unquoted.end());
        unquoted.erase(0, unquoted.find_first_not_of(L" \t"));
        const size_t exe = Lowercase(unquoted).find(L".exe");
        path = exe != std::wstring::npos ? unquoted.substr(0, exe + 4) : unquoted.substr(0, unquoted.find(L' '));
    }
    return path.empty() ? kFallbackBrowser : path;
}

std::wstring DefaultBrowserPath() {
    std::wstring command;
    {
        forms::RegistryKey key(HKEY_CLASSES_ROOT, L"htmlfile\\shell\\open\\command", KEY_QUERY_VALUE);
        if (key.Opened()) command = key.ReadString(L"");
    }
    return command.empty() ? kFallbackBrowser : BrowserPathOfCommand(command);
}

void OpenUrlInBrowser(HWND owner, const std::wstring& address) noexcept {
    try {
        // Anything but a web address (a "-" or "/" at its start would be a browser's switch, a
        // file: or javascript: address not a page) is not opened.
        if (!IsWebAddress(address)) return;
        const std::wstring browser = BrowserExecutable(DefaultBrowserPath());
        if (browser.empty()) return;
        const std::wstring argument = AsOneArgument(address);
        forms::ShellOpen(owner, browser.c_str(), argument.c_str());
    } catch (...) {
        // The browser command is unreadable or the start failed: the link does nothing.
    }
}

}  // namespace app
