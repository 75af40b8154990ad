#include "status_bar.h"

#include <commctrl.h>

namespace forms {

namespace {
const wchar_t* StatusBarClass() {
    static const bool initialized = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)initialized;
    return STATUSCLASSNAMEW;
}
}  // namespace

StatusBar::StatusBar(Form& form, std::wstring name) : Control(form, std::move(name), StatusBarClass(), SBARS_SIZEGRIP) {
    SendMessageW(Handle(), SB_SIMPLE, TRUE, 0);
    SetAlign(Align::Bottom);
}

void StatusBar::SetSimpleText(std::wstring text) {
    simpleText_ = std::move(text);
    SendMessageW(Handle(), SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

int StatusBar::PreferredHeight() const {
    // The status bar chooses its own height from its font when it is told of a new size.
    SendMessageW(Handle(), WM_SIZE, 0, 0);
    return Control::PreferredHeight();
}

}  // namespace forms
