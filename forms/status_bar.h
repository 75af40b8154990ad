#pragma once
// A status bar at the bottom of a form showing one text over its whole width, in the system's
// status-bar font at the form's DPI.
#include <string>

#include "control.h"

namespace forms {

class StatusBar : public Control {
public:
    StatusBar(Form& form, std::wstring name);
    ~StatusBar() override;
    const std::wstring& SimpleText() const { return simpleText_; }
    void SetSimpleText(std::wstring text);
    int PreferredHeight() const override;
    // The system's status-bar font at the form's DPI; its height follows the font.
    void DpiChanged(int dpi) override;

private:
    std::wstring simpleText_;
    HFONT font_ = nullptr;  // own font, where the form's DPI is not the system's
};

}  // namespace forms
