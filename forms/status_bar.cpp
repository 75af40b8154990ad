#include "status_bar.h"

#include <commctrl.h>

#include "dpi.h"
#include "form.h"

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
    // The control's own font is the system's, at the system's DPI: right unless the form is
    // on a monitor of another DPI.
    if (form.Dpi() != SystemDpi()) DpiChanged(form.Dpi());
    SetAlign(Align::Bottom);
}

StatusBar::~StatusBar() {
    // The control is told to forget the font before it goes.
    if (font_) {
        SendMessageW(Handle(), WM_SETFONT, 0, FALSE);
        DeleteObject(font_);
    }
}

void StatusBar::DpiChanged(int dpi) {
    const NONCLIENTMETRICSW metrics = NonClientMetricsForDpi(dpi);
    HFONT font = CreateFontIndirectW(&metrics.lfStatusFont);
    if (!font) return;
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_) DeleteObject(font_);
    font_ = font;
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
