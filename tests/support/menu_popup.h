#pragma once
// Watching a context menu while it is open: the menu's modal loop goes on dispatching timer
// messages, so a timer looks at the open menu, lets the test note what it wants to know, and
// closes it.
#include <windows.h>

#include <functional>

namespace menu_popup_detail {
inline const std::function<void(HWND)>* looking = nullptr;
inline bool seen = false;

inline void CALLBACK LookAtOpenMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu) || seen || !looking) return;
    seen = true;
    (*looking)(menu);
    EndMenu();
}
}  // namespace menu_popup_detail

// Runs open, which returns once the menu is closed, and calls look with the open menu's window
// while it is shown; false when no menu window appeared.
inline bool WhileMenuIsOpen(const std::function<void()>& open, const std::function<void(HWND menuWindow)>& look) {
    namespace detail = menu_popup_detail;
    detail::looking = &look;
    detail::seen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &detail::LookAtOpenMenu);
    open();
    KillTimer(nullptr, timer);
    detail::looking = nullptr;
    return detail::seen;
}
