// The window's own handlers: creation, destruction, "关闭" (close), and a second copy's request
// to see the running one.
#include "forms/application.h"
#include "main_form.h"

void TMainForm::FormCreate() {
    // Window section.
    VideoWindow.SetAlign(forms::Align::Client);
    Show();
    SetWindowLongW(Handle(), GWL_EXSTYLE, GetWindowLongW(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    if (auto setLayeredWindowAttributes = forms::Application::Instance().LayeredWindowAttributes())
        setLayeredWindowAttributes(Handle(), 0, 255, LWA_ALPHA);

    // The notification-area icon, last.
    AddTrayIcon();
}

void TMainForm::FormDestroy() { RemoveTrayIcon(); }

// "关闭": closing the main window ends the program; the close box, Alt+F4 and the system menu's
// Close take the same path (forms::Form handles WM_CLOSE with Close()).
void TMainForm::N6Click(forms::MenuItem&) { Close(); }

void TMainForm::ActivateRequest() {
    SetForegroundWindow(Handle());
    Show();
}

bool TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (HandleOverlayMessage(message, wParam, lParam, result)) return true;
    if (activateMessage_ != 0 && message == activateMessage_) {
        ActivateRequest();
        result = 0;
        return true;
    }
    return false;
}
