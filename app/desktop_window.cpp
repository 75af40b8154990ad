#include "desktop_window.h"

#include <string>

namespace app {

namespace {

struct Search {
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM searchPointer) {
    auto& search = *reinterpret_cast<Search*>(searchPointer);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (std::wstring(name) != search.className) return TRUE;
    // The window manager's copy of the title: a busy program is not asked.
    wchar_t title[256] = {};
    InternalGetWindowText(window, title, 256);
    if (std::wstring(title) != search.title) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

HWND FindDesktopWindow() { return FindWindowW(L"Progman", L"Program Manager"); }

RECT PlaceOnScreen(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    return place;
}

void SetParentKeepingPlace(HWND window, HWND parent, const RECT& screenPlace) {
    // SetParent hides a visible window and shows it again even when the parent stays the same:
    // the activation goes to the window beneath, another program's, and comes back, and under
    // Wine the display could be left with that window raised above this one.
    if (GetAncestor(window, GA_PARENT) != (parent ? parent : GetDesktopWindow())) SetParent(window, parent);
    POINT topLeft{screenPlace.left, screenPlace.top};
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, &topLeft, 1);
    SetWindowPos(window, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND FindTopLevelOrOnDesktop(const wchar_t* className, const wchar_t* title) {
    if (HWND topLevel = FindWindowW(className, title)) return topLevel;
    HWND desktop = FindDesktopWindow();
    if (!desktop) return nullptr;
    Search search{className, title, nullptr};
    EnumChildWindows(desktop, &MatchWindow, reinterpret_cast<LPARAM>(&search));  // all descendants
    return search.found;
}

void AllowMessageFromLowerIntegrity(HWND window, UINT message) {
    // Nothing under Wine shows the filter: it has no integrity levels, and the call just succeeds.
    if (message != 0) ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
}

}  // namespace app
