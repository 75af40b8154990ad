#pragma once
// Ctrl+Alt and a key pressed and released as system input, the way the keyboard's reach the
// system (which checks them against the registered hot keys). Shared by the test programs and
// the end-to-end driver's helper, which presses the keys for another program.
#include <windows.h>

namespace tolvi::test {

// True when the system took all six key events.
inline bool SendCtrlAltKey(WORD key) {
    INPUT keys[6]{};
    const WORD order[] = {VK_CONTROL, VK_MENU, key};
    for (int i = 0; i < 3; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[5 - i].type = INPUT_KEYBOARD;
        keys[5 - i].ki.wVk = order[i];
        keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    return SendInput(6, keys, sizeof(INPUT)) == 6;
}

}  // namespace tolvi::test
