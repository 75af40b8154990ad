#pragma once
// A system-wide hot key pressed as from the keyboard (Ctrl+Alt and a key, through the system's
// hot-key handling), and the message it brings handled, wherever the system sends it: to the
// window that holds the key, or to the thread that holds it without a window.
#include <gtest/gtest.h>

#include <windows.h>

#include "time_factor.h"

namespace tolvi::test {

// Ctrl+Alt+key pressed and released. The input reaches the thread's queue through the system
// when it gets to it (later on a loaded machine): messages are handled until the hot key's has
// been, within a limit, then what its handling posted on its way.
inline void PressHotKey(WORD key) {
    INPUT keys[6]{};
    const WORD order[] = {VK_CONTROL, VK_MENU, key};
    for (int i = 0; i < 3; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[5 - i].type = INPUT_KEYBOARD;
        keys[5 - i].ki.wVk = order[i];
        keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
    const ULONGLONG limit = GetTickCount64() + ScaledLimit(2000);
    bool handled = false;
    while (!handled && GetTickCount64() < limit) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            handled |= message.message == WM_HOTKEY;
        }
        if (!handled) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    EXPECT_TRUE(handled) << "no WM_HOTKEY came for Ctrl+Alt and the key " << key;
}

}  // namespace tolvi::test
