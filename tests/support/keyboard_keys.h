#pragma once
// Keys as a window's own handling sees them, given to one window: Shift+F10 (F10 pressed while
// the thread's key state has Shift down, which the default handling turns into a request for a
// context menu) and the release of the Menu key. Each returns once the window has handled it,
// a menu it opened closed.
#include <windows.h>

inline void PressShiftF10(HWND window) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(window, WM_SYSKEYDOWN, VK_F10, 0x00440001);  // scan code 0x44, no Alt
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
}

inline void ReleaseMenuKey(HWND window) {
    SendMessageW(window, WM_KEYUP, VK_APPS, static_cast<LPARAM>(0xC15D0001));  // extended, scan code 0x5D
}
