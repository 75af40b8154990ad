#pragma once
// A status bar at the bottom of a form showing one text over its whole width, in the system's
// status-bar font at the form's DPI, with a size grip at its right end. It is drawn here, in the
// theme's look where a visual style is on (the classic look elsewhere), rather than by the
// common controls: they and their theming then stay off the way to the program's first window.
// A part at its right end, before the grip, can be drawn by its owner (a meter, say); the text
// then ends where that part begins. The bar is drawn off the screen and put there whole, so a
// part redrawn often does not flicker.
#include <functional>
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

    // The owner's part: its width at 96 DPI (scaled to the bar's DPI) and how it is drawn: into
    // dc (the bar's font and text colour selected, the background transparent), clipped to
    // inside (the part's area within its border, in the bar's client coordinates), at dpi.
    struct OwnerDrawnPart {
        int DesignWidth = 0;
        std::function<void(HDC dc, const RECT& inside, int dpi)> Draw;
    };
    // Puts the part at the right end (in place of one set before); Remove gives the text the
    // whole width again.
    void SetOwnerDrawnPart(OwnerDrawnPart part);
    void RemoveOwnerDrawnPart();
    bool HasOwnerDrawnPart() const { return static_cast<bool>(part_.Draw); }
    // The part's look changed: it alone is drawn again.
    void RedrawOwnerDrawnPart();
    // Where the part's inside is now, in client coordinates; empty without a part.
    RECT OwnerDrawnPartRect();

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // Where the text's pane and the owner's part go; the part's pane and inside are empty
    // without a part.
    struct Layout {
        RECT Client, TextPane, PartPane, PartInside, Grip;
    };
    Layout LayOut(HDC dc);
    void OpenThemeOnce();
    // Drawn off the screen, then put on it at once.
    void PaintBuffered(HDC dc, const RECT& area);
    void Paint(HDC dc);
    RECT GripRect(HDC dc, const RECT& client);
    // Where a press starts sizing the form: the grip, while the form can be sized.
    bool OnGrip(POINT screenPoint);

    std::wstring simpleText_;
    OwnerDrawnPart part_;
    int dpi_;
    OwnedObject font_;
    ThemeData theme_;  // opened at the first paint and after a change of theme or DPI
    bool themeChecked_ = false;
};

}  // namespace forms
