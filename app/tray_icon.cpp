#include "tray_icon.h"

#include "desktop_window.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/shell_api.h"

namespace app {

TrayIcon::TrayIcon(forms::Form& form, forms::Menu& menu) : form_(form), menu_(menu) {
    form_.AddMessageHandler(kMessage, [this](const forms::Message& message) { return Callback(message.lParam); });
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    AllowMessageFromLowerIntegrity(form_.Handle(), taskbarCreated);
    form_.AddMessageHandler(taskbarCreated, [this](const forms::Message&) -> forms::MessageResult {
        if (record_.cbSize != 0) forms::ShellNotifyIcon(NIM_ADD, &record_);  // when it was there before
        return 0;
    });
}

void TrayIcon::Add() {
    const HWND window = form_.Handle();
    record_ = {};
    // The first version of the record (a tip of 64 characters), which every shell knows.
    record_.cbSize = NOTIFYICONDATAW_V1_SIZE;
    record_.hWnd = window;
    record_.uID = kId;
    record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record_.uCallbackMessage = kMessage;
    record_.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
    lstrcpynW(record_.szTip, L"Tolvi1.0", 64);  // the first version's 64 characters
    forms::ShellNotifyIcon(NIM_ADD, &record_);
}

void TrayIcon::Remove() { forms::ShellNotifyIcon(NIM_DELETE, &record_); }

forms::MessageResult TrayIcon::Callback(LPARAM mouseMessage) {
    POINT cursor{};
    GetCursorPos(&cursor);
    switch (mouseMessage) {
        case WM_LBUTTONDBLCLK:
            SetForegroundWindow(form_.Handle());
            form_.Show();
            return 0;
        case WM_RBUTTONUP:
            // Brought to the foreground first, so the menu closes on a click elsewhere.
            menu_.Popup(cursor.x, cursor.y, forms::PopupOrigin::NotificationArea);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace app
