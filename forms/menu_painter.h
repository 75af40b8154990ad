#pragma once
// Draws owner-drawn menu items in a flat look: a column for check marks at the left, the
// selection filled and framed, disabled text dimmed, separators as lines. Colours are system
// colour indexes (COLOR_*), so the look follows the system's colour scheme.
#include <windows.h>

#include <string>

#include "menu_item.h"

namespace forms {

struct MenuLook {
    int iconWidth = 24;
    std::wstring fontFace = L"SimSun";
    int fontHeight = -12;
    int color = COLOR_BTNFACE;
    int iconBackColor = COLOR_BTNFACE;
    int separatorColor = COLOR_BTNFACE;
    int selectColor = COLOR_HIGHLIGHT;
    int selectBorderColor = COLOR_HIGHLIGHT;
    int checkedColor = COLOR_HIGHLIGHT;
    int fontColor = COLOR_MENUTEXT;
    int selectFontColor = COLOR_MENUTEXT;
    int disabledColor = COLOR_INACTIVECAPTION;
};

class MenuPainter {
public:
    explicit MenuPainter(MenuLook look);
    ~MenuPainter();
    MenuPainter(const MenuPainter&) = delete;
    MenuPainter& operator=(const MenuPainter&) = delete;

    const MenuLook& Look() const { return look_; }
    // The face of the font the items are drawn in: the look's font, or the system's menu font
    // where the system lacks it.
    std::wstring FontFace() const;

    // WM_MEASUREITEM and WM_DRAWITEM for menu items (CtlType ODT_MENU).
    void Measure(MEASUREITEMSTRUCT& measure) const;
    void Draw(const DRAWITEMSTRUCT& draw) const;

private:
    MenuLook look_;
    HFONT font_ = nullptr;
};

}  // namespace forms
