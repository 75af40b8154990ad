#pragma once
// A status bar at the bottom of a form showing one text over its whole width.
#include <string>

#include "control.h"

namespace forms {

class StatusBar : public Control {
public:
    StatusBar(Form& form, std::wstring name);
    const std::wstring& SimpleText() const { return simpleText_; }
    void SetSimpleText(std::wstring text);
    int PreferredHeight() const override;

private:
    std::wstring simpleText_;
};

}  // namespace forms
