#pragma once
// A status bar at the bottom of a form showing one text over its whole width, in the system's
// status-bar font at the form's DPI, with a size grip at its right end. It is drawn here, in the
// theme's look where a visual style is on (the classic look elsewhere), rather than by the
// common controls: they and their theming then stay off the way to the program's first window.
#include <string>

#include "control.h"
#include "gdi_objects.h"
#include "theme_api.h"

namespace forms {

class StatusBar : public Control {
public:
    // The window class, which a program looking at the window from outside finds it by.
    static constexpr wchar_t kClassName[] = L"TolviStatusBar";

    StatusBar(Form& form, std::wstring name);
    ~StatusBar() override;
    const std::wstring& SimpleText() const { return simpleText_; }
    // Also the window's text, which screen readers read.
    void SetSimpleText(std::wstring text);
    // The font's height with its leading and the borders, at least the grip's.
    int PreferredHeight() const override;
    // The system's status-bar font at the form's DPI; its height follows the font.
    void DpiChanged(int dpi) override;

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(HDC dc);
    RECT GripRect(HDC dc, const RECT& client);
    // Where a press starts sizing the form: the grip, while the form can be sized.
    bool OnGrip(POINT screenPoint);

    std::wstring simpleText_;
    int dpi_;
    OwnedObject font_;
    ThemeData theme_;  // opened at the first paint and after a change of theme or DPI
    bool themeChecked_ = false;
};

}  // namespace forms
