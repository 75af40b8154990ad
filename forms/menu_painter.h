#pragma once
// Draws owner-drawn menu items in a flat look: a column for check marks at the left, the
// selection filled and framed, disabled text dimmed, separators as lines. Colours are system
// colour indexes (COLOR_*), so the look follows the system's colour scheme. Sizes are given at
// 96 DPI and drawn at the DPI the form passes (dpi.h).
#include <windows.h>

#include <map>
#include <string>

#include "dpi.h"
#include "menu_item.h"

namespace forms {

// The look's settings; the defaults are the system's own menu colours and font.
struct MenuLook {
    int IconWidth = 20;     // the column for check marks, at 96 DPI
    std::wstring FontFace;  // empty: the system's menu font
    int FontHeight = 0;     // as LOGFONT's lfHeight, at 96 DPI
    int Color = COLOR_MENU;
    int IconBackColor = COLOR_MENU;
    int SeparatorColor = COLOR_MENU;  // drawn a shade darker when it is the menu's own colour
    int SelectColor = COLOR_HIGHLIGHT;
    int SelectBorderColor = COLOR_HIGHLIGHT;
    int CheckedColor = COLOR_HIGHLIGHT;
    int FontColor = COLOR_MENUTEXT;
    int SelectFontColor = COLOR_HIGHLIGHTTEXT;
    int DisabledColor = COLOR_GRAYTEXT;
};

class MenuPainter {
public:
    explicit MenuPainter(MenuLook look);
    ~MenuPainter();
    MenuPainter(const MenuPainter&) = delete;
    MenuPainter& operator=(const MenuPainter&) = delete;

    const MenuLook& Look() const { return look_; }
    // The font the items are drawn in at that DPI: the look's font, or the system's menu font
    // where the system lacks the look's. Made on first use and kept for the painter's life.
    HFONT Font(int dpi = kDesignDpi) const;

    // WM_MEASUREITEM and WM_DRAWITEM for menu items (CtlType ODT_MENU), at the DPI of the
    // window whose menus they are.
    void Measure(MEASUREITEMSTRUCT& measure, int dpi = kDesignDpi) const;
    void Draw(const DRAWITEMSTRUCT& draw, int dpi = kDesignDpi) const;

private:
    MenuLook look_;
    bool lookFontInstalled_ = false;
    mutable std::map<int, HFONT> fonts_;  // by DPI
};

}  // namespace forms
