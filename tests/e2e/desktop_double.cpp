// Plays the Windows shell's desktop for the end-to-end scenarios, in a process of its own, where
// Wine has none: the top-level window of class "Progman" titled "Program Manager" that holds the
// desktop's icons, with its "SHELLDLL_DefView" child and the list view "FolderView" inside that.
// It covers two monitors side by side, the primary one on the right, so its client area starts
// at a negative x, as the desktop's does on such a system.
//
// Usage:
//   desktop_double desktop [left top width height]
//       shows the desktop (by default -1280 0 2560 1024) and prints its handle as JSON; runs
//       until its window gets WM_CLOSE, then destroys its windows, as an ending shell does, and
//       exits. Killed from outside, the system takes its windows away, as on a shell's crash.
//   desktop_double end-session <pid>
//       the end of the Windows session as the system plays it to one process: WM_QUERYENDSESSION
//       and then WM_ENDSESSION (TRUE) sent to every top-level window of that process, and only
//       to those; prints the windows and their answers as JSON.
//   desktop_double hold-hotkey
//       another program that holds Ctrl+Alt+F12: registers it, prints "held" (or "refused"),
//       then prints "hotkey" for each WM_HOTKEY it gets, until it is ended.
//   desktop_double press-hotkey [F9 | F11 | F12]
//       presses and releases Ctrl+Alt and the function key (F12 by default) as the keyboard does
//       (system input, which the system checks against the registered hot keys), for a display
//       whose X server keeps those combinations for itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "hot_key_input.h"

namespace {

// The desktop stays beneath every other window: a click on it (or on a window on it) does not
// activate it or bring it up.
LRESULT CALLBACK ProgramManagerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_WINDOWPOSCHANGING:
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOZORDER;
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPlainClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

int PlayDesktop(int left, int top, int width, int height) {
    RegisterPlainClass(L"Progman", &ProgramManagerProc);
    RegisterPlainClass(L"SHELLDLL_DefView", &DefWindowProcW);
    // A class of the same name as the common controls' list view; nothing here needs its work.
    RegisterPlainClass(L"SysListView32", &DefWindowProcW);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND programManager =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Progman", L"Program Manager", WS_POPUP | WS_CLIPCHILDREN,
                        left, top, width, height, nullptr, nullptr, instance, nullptr);
    if (!programManager) return 1;
    HWND view = CreateWindowExW(0, L"SHELLDLL_DefView", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                height, programManager, nullptr, instance, nullptr);
    CreateWindowExW(0, L"SysListView32", L"FolderView", WS_CHILD | WS_VISIBLE, 0, 0, width, height, view, nullptr,
                    instance, nullptr);
    // Below every other window, as the desktop is.
    SetWindowPos(programManager, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(programManager, SW_SHOWNOACTIVATE);
    RECT client{};
    GetClientRect(programManager, &client);
    MapWindowPoints(programManager, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::printf("{\"hwnd\":%llu,\"client\":[%ld,%ld,%ld,%ld]}\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(programManager)), client.left, client.top,
                client.right, client.bottom);
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK AddWindowOfProcess(HWND window, LPARAM found) {
    auto& list = *reinterpret_cast<ProcessWindows*>(found);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == list.processId) list.windows.push_back(window);
    return TRUE;
}

int PlaySessionEnd(DWORD processId) {
    ProcessWindows found{processId, {}};
    EnumWindows(&AddWindowOfProcess, reinterpret_cast<LPARAM>(&found));  // top-level windows only
    constexpr UINT kTimeoutMs = 5000;
    std::printf("[");
    bool first = true;
    for (HWND window : found.windows) {
        DWORD_PTR mayEnd = TRUE;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kTimeoutMs, &mayEnd);
        DWORD_PTR ignored = 0;
        const BOOL answered = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                                  kTimeoutMs, &ignored) != 0;
        wchar_t name[128] = {};
        GetClassNameW(window, name, 128);
        std::printf("%s{\"hwnd\":%llu,\"class\":\"%ls\",\"may_end\":%s,\"answered\":%s}", first ? "" : ",",
                    static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), name,
                    mayEnd ? "true" : "false", answered ? "true" : "false");
        first = false;
    }
    std::printf("]\n");
    return found.windows.empty() ? 1 : 0;
}

int HoldHotKey() {
    if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, VK_F12)) {
        std::printf("refused\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY) {
            std::printf("hotkey\n");
            std::fflush(stdout);
        }
        DispatchMessageW(&message);
    }
    return 0;
}

int PressHotKey(WORD key) {
    const bool sent = tolvi::test::SendCtrlAltKey(key);
    std::printf("%s\n", sent ? "pressed" : "refused");
    return sent ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: desktop_double desktop [left top width height] | end-session <pid> | hold-hotkey | "
                 "press-hotkey [F9|F11|F12]\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && lstrcmpW(argv[1], L"desktop") == 0) {
        if (argc == 6) return PlayDesktop(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
        if (argc == 2) return PlayDesktop(-1280, 0, 2560, 1024);
    }
    if (argc == 3 && lstrcmpW(argv[1], L"end-session") == 0)
        return PlaySessionEnd(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0)));
    if (argc == 2 && lstrcmpW(argv[1], L"hold-hotkey") == 0) return HoldHotKey();
    if (argc >= 2 && argc <= 3 && lstrcmpW(argv[1], L"press-hotkey") == 0) {
        const wchar_t* key = argc == 3 ? argv[2] : L"F12";
        if (lstrcmpW(key, L"F9") == 0) return PressHotKey(VK_F9);
        if (lstrcmpW(key, L"F11") == 0) return PressHotKey(VK_F11);
        if (lstrcmpW(key, L"F12") == 0) return PressHotKey(VK_F12);
    }
    return Usage();
}
