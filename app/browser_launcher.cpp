#include "browser_launcher.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "forms/registry_key.h"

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

}  // namespace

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
        const std::wstring browser = DefaultBrowserPath();
        const std::wstring argument = AsOneArgument(address);
        ShellExecuteW(owner, L"open", browser.c_str(), argument.c_str(), nullptr, SW_SHOWNORMAL);
    } catch (...) {
        // The browser command is unreadable or the start failed: the link does nothing.
    }
}
