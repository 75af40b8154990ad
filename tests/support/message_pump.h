// Waiting while this thread's messages are handled: the video windows, the form's timer and
// the graph's events need them. Shared by the test programs and the benchmarks.
#pragma once

#include <windows.h>

namespace tolvi::test {

// Dispatches this thread's messages for ms milliseconds, at least once, waking at least every
// wakeMs when none come. A WM_QUIT (a closed main form asks the loop to end) is taken and not
// dispatched: the caller decides what a closed form means.
inline void PumpFor(DWORD ms, DWORD wakeMs = 10) {
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() < end) MsgWaitForMultipleObjects(0, nullptr, FALSE, wakeMs, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

// Dispatches messages until done() holds or ms have passed; whether it held.
template <typename Done>
bool PumpUntil(Done done, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        PumpFor(10);
    }
    return true;
}

}  // namespace tolvi::test
