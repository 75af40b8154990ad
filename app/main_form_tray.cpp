// Showing and hiding the window: the minimise command, "隐藏/显示" (hide/show) and "还原大小"
// (restore size). The notification-area icon, the way back to a hidden window, is Tray
// (tray_icon.h).
#include "main_form.h"

namespace app {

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

}  // namespace app
