#include "menu_painter.h"

#include <algorithm>

#include "gdi_objects.h"

namespace forms {

namespace {
// Sizes at 96 DPI.
constexpr int kTextGap = 8;       // between the check-mark column and the text
constexpr int kRightSpace = 24;   // room for the submenu arrow
constexpr int kShortCutGap = 24;  // between the caption and the shortcut at the right
constexpr int kSeparatorHeight = 7;
constexpr int kMinItemHeight = 22;

int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontFamilyInstalled(const std::wstring& face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

void FillWithSystemColor(HDC dc, const RECT& rect, int colorIndex) {
    FillRect(dc, &rect, GetSysColorBrush(colorIndex));
}

void FrameWithSystemColor(HDC dc, const RECT& rect, int colorIndex) {
    FrameRect(dc, &rect, GetSysColorBrush(colorIndex));
}

// A tick in the box, its strokes and pen as wide at every DPI as the box is.
void DrawCheckMark(HDC dc, const RECT& box, COLORREF color, int dpi) {
    const OwnedObject pen(CreatePen(PS_SOLID, ScaleToDpi(2, dpi), color));
    const SelectedObject selected(dc, pen.Get());
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    const int one = ScaleToDpi(1, dpi), three = ScaleToDpi(3, dpi), four = ScaleToDpi(4, dpi);
    POINT mark[] = {{cx - four, cy}, {cx - one, cy + three}, {cx + four, cy - three}};
    Polyline(dc, mark, 3);
}
}  // namespace

MenuPainter::MenuPainter(MenuLook look) : look_(std::move(look)) {
    lookFontInstalled_ = !look_.FontFace.empty() && FontFamilyInstalled(look_.FontFace);
}

MenuPainter::~MenuPainter() {
    for (auto& [dpi, font] : fonts_) DeleteObject(font);
}

HFONT MenuPainter::Font(int dpi) const {
    if (auto found = fonts_.find(dpi); found != fonts_.end()) return found->second;
    HFONT font = nullptr;
    if (lookFontInstalled_) {
        font = CreateFontW(ScaleToDpi(look_.FontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           look_.FontFace.c_str());
    }
    if (!font) {
        const NONCLIENTMETRICSW metrics = NonClientMetricsForDpi(dpi);
        font = CreateFontIndirectW(&metrics.lfMenuFont);
    }
    if (font) fonts_.emplace(dpi, font);
    return font;
}

void MenuPainter::Measure(MEASUREITEMSTRUCT& measure, int dpi) const {
    const MenuItem* item = MenuItem::FromItemData(measure.itemData);
    if (!item) return;
    if (item->IsSeparator()) {
        measure.itemWidth = static_cast<UINT>(ScaleToDpi(look_.IconWidth, dpi));
        measure.itemHeight = static_cast<UINT>(ScaleToDpi(kSeparatorHeight, dpi));
        return;
    }
    HDC screen = GetDC(nullptr);
    SIZE text{};
    SIZE shortCut{};
    {
        SelectedObject selected(screen, Font(dpi));
        const std::wstring& caption = item->Caption();
        GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &text);
        const std::wstring& keys = item->ShortCutText();
        if (!keys.empty()) {
            GetTextExtentPoint32W(screen, keys.c_str(), static_cast<int>(keys.size()), &shortCut);
            shortCut.cx += ScaleToDpi(kShortCutGap, dpi);
        }
    }
    ReleaseDC(nullptr, screen);
    measure.itemWidth =
        static_cast<UINT>(ScaleToDpi(look_.IconWidth + kTextGap + kRightSpace, dpi) + text.cx + shortCut.cx);
    measure.itemHeight =
        static_cast<UINT>(std::max<int>(ScaleToDpi(kMinItemHeight, dpi), text.cy + ScaleToDpi(8, dpi)));
}

void MenuPainter::Draw(const DRAWITEMSTRUCT& draw, int dpi) const {
    const MenuItem* item = MenuItem::FromItemData(draw.itemData);
    if (!item) return;
    HDC dc = draw.hDC;
    const RECT& area = draw.rcItem;
    RECT column = area;
    column.right = area.left + ScaleToDpi(look_.IconWidth, dpi);
    RECT body = area;
    body.left = column.right;
    FillWithSystemColor(dc, column, look_.IconBackColor);
    FillWithSystemColor(dc, body, look_.Color);

    if (item->IsSeparator()) {
        // The separator colour is the menu's own; its line is drawn a shade darker to show.
        const int y = (area.top + area.bottom) / 2;
        RECT line{body.left + ScaleToDpi(kTextGap, dpi), y, area.right, y + ScaleToDpi(1, dpi)};
        FillWithSystemColor(dc, line, look_.SeparatorColor == look_.Color ? COLOR_BTNSHADOW : look_.SeparatorColor);
        return;
    }

    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool disabled = (draw.itemState & (ODS_DISABLED | ODS_GRAYED)) != 0 || !item->Enabled();
    if (selected) {
        RECT selection = area;
        FillWithSystemColor(dc, selection, look_.SelectColor);
        FrameWithSystemColor(dc, selection, look_.SelectBorderColor);
    }
    if (item->Checked()) {
        const int two = ScaleToDpi(2, dpi), one = ScaleToDpi(1, dpi);
        RECT box{column.left + two, area.top + one, column.right - two, area.bottom - one};
        const int side = std::min(box.right - box.left, box.bottom - box.top);
        box.top = (area.top + area.bottom - side) / 2;
        box.bottom = box.top + side;
        if (!selected) FillWithSystemColor(dc, box, look_.Color);
        FrameWithSystemColor(dc, box, look_.CheckedColor);
        DrawCheckMark(dc, box, GetSysColor(disabled ? look_.DisabledColor : look_.FontColor), dpi);
    }

    RECT text = body;
    text.left += ScaleToDpi(kTextGap, dpi);
    SelectedObject font(dc, Font(dpi));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? look_.DisabledColor : selected ? look_.SelectFontColor : look_.FontColor));
    DrawTextW(dc, item->Caption().c_str(), static_cast<int>(item->Caption().size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    // The shortcut, right-aligned before the room kept for a submenu's arrow.
    if (const std::wstring& keys = item->ShortCutText(); !keys.empty()) {
        RECT right = text;
        right.right = area.right - ScaleToDpi(kRightSpace, dpi);
        DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &right,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_RIGHT);
    }
}

}  // namespace forms
