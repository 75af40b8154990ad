#pragma once
// A system-wide hot key pressed as from the keyboard (Ctrl+Alt and a key, through the system's
// hot-key handling), and the message it brings handled, wherever the system sends it: to the
// window that holds the key, or to the thread that holds it without a window.
#include <gtest/gtest.h>

#include <windows.h>

#include "hot_key_input.h"
#include "time_factor.h"

namespace tolvi::test {

// Ctrl+Alt+key pressed and released (hot_key_input.h). The input reaches the thread's queue
// through the system when it gets to it (later on a loaded machine): messages are handled until
// the hot key's has been, within a limit, then what its handling posted on its way.
inline void PressHotKey(WORD key) {
    ASSERT_TRUE(SendCtrlAltKey(key));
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
