// The notification-area icon and showing and hiding the window: the icon's callback message,
// the minimise command, "隐藏/显示" (hide/show) and "还原大小" (restore size).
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
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
}

void TMainForm::RemoveTrayIcon() { Shell_NotifyIconW(NIM_DELETE, &TrayIconData); }

LRESULT TMainForm::TrayIconMessage(WPARAM wParam, LPARAM lParam) {
    POINT cursor{};
    GetCursorPos(&cursor);
    switch (lParam) {
        case WM_LBUTTONDBLCLK:
            SetForegroundWindow(Handle());
            Show();
            return 0;
        case WM_RBUTTONUP:
            SetForegroundWindow(Handle());
            PopupMenu1.Popup(cursor.x, cursor.y);
            return 0;
        default:
            return DefaultHandling(kTrayIconMessage, wParam, lParam);
    }
}

LRESULT TMainForm::SysCommandMessage(WPARAM wParam, LPARAM lParam) {
    // The low four bits of a system command are the system's own; the command is the rest.
    if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        Hide();  // never minimised: the icon is the way back
        return 0;
    }
    return DefaultHandling(WM_SYSCOMMAND, wParam, lParam);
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

void TMainForm::N4Click(forms::MenuItem&) {
    Show();
    SetClientHeight(500);
    SetClientWidth(640);
}

bool TMainForm::HandleOverlayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == kTrayIconMessage) {
        result = TrayIconMessage(wParam, lParam);
        return true;
    }
    if (message == WM_SYSCOMMAND) {
        result = SysCommandMessage(wParam, lParam);
        return true;
    }
    // The shell's notification area was made anew (Explorer restarted): the icon is the only
    // way back to a hidden window, so it is added again, when it was there before.
    if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
        if (TrayIconData.cbSize != 0) Shell_NotifyIconW(NIM_ADD, &TrayIconData);
        result = 0;
        return true;
    }
    return false;
}
