// The notification-area icon and showing and hiding the window: the icon's callback message,
// the minimise command, "隐藏/显示" (hide/show) and "还原大小" (restore size).
#include "desktop_window.h"
#include "forms/shell_api.h"
#include "main_form.h"

void TMainForm::AddTrayIcon() {
    TrayIconData = {};
    // The first version of the record (a tip of 64 characters), which every shell knows.
    TrayIconData.cbSize = NOTIFYICONDATAW_V1_SIZE;
    TrayIconData.hWnd = Handle();
    TrayIconData.uID = kTrayIconId;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = kTrayIconMessage;
    TrayIconData.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(Handle(), GCLP_HICON));
    lstrcpynW(TrayIconData.szTip, L"Tolvi1.0", 64);  // the first version's 64 characters
    forms::ShellNotifyIcon(NIM_ADD, &TrayIconData);
}

void TMainForm::RemoveTrayIcon() { forms::ShellNotifyIcon(NIM_DELETE, &TrayIconData); }

forms::MessageResult TMainForm::TrayIconMessage(WPARAM, LPARAM lParam) {
    POINT cursor{};
    GetCursorPos(&cursor);
    switch (lParam) {
        case WM_LBUTTONDBLCLK:
            SetForegroundWindow(Handle());
            Show();
            return 0;
        case WM_RBUTTONUP:
            // Brought to the foreground first, so the menu closes on a click elsewhere.
            PopupMenu1.Popup(cursor.x, cursor.y, forms::PopupOrigin::NotificationArea);
            return 0;
        default:
            return std::nullopt;
    }
}

forms::MessageResult TMainForm::SysCommandMessage(WPARAM wParam, LPARAM) {
    // The low four bits of a system command are the system's own; the command is the rest.
    if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        Hide();  // never minimised: the icon is the way back
        return 0;
    }
    return std::nullopt;  // everything else, the move of a drag included, as usual
}

void TMainForm::N3Click(forms::MenuItem&) {
    if (N3->Tag() == 0) {
        Hide();
        N3->SetTag(1);
    } else {
        Show();
        N3->SetTag(0);
    }
}

// The picture area of the form description, 640 × 500 at 96 DPI, at the monitor's DPI.
void TMainForm::N4Click(forms::MenuItem&) {
    Show();
    SetClientHeight(Scaled(500));
    SetClientWidth(Scaled(640));
}

void TMainForm::WireTrayMessages() {
    AddMessageHandler(kTrayIconMessage, [this](const forms::Message& message) {
        return TrayIconMessage(message.wParam, message.lParam);
    });
    AddMessageHandler(WM_SYSCOMMAND, [this](const forms::Message& message) {
        return SysCommandMessage(message.wParam, message.lParam);
    });
    // The shell's notification area was made anew (Explorer restarted): the icon is the only
    // way back to a hidden window, so it is added again, when it was there before.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    AllowMessageFromLowerIntegrity(Handle(), taskbarCreated);
    AddMessageHandler(taskbarCreated, [this](const forms::Message&) -> forms::MessageResult {
        if (TrayIconData.cbSize != 0) forms::ShellNotifyIcon(NIM_ADD, &TrayIconData);
        return 0;
    });
}
