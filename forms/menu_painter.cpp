#include "menu_painter.h"

#include <algorithm>

namespace forms {

namespace {
constexpr int kTextGap = 8;       // between the check-mark column and the text
constexpr int kRightSpace = 24;   // room for the submenu arrow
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

class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, old_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

void FillWithSystemColor(HDC dc, const RECT& rect, int colorIndex) {
    FillRect(dc, &rect, GetSysColorBrush(colorIndex));
}

void FrameWithSystemColor(HDC dc, const RECT& rect, int colorIndex) {
    FrameRect(dc, &rect, GetSysColorBrush(colorIndex));
}

// Owns a GDI object; declared before the SelectedObject that selects it, so it is deleted
// only after it has been deselected.
class OwnedObject {
public:
    explicit OwnedObject(HGDIOBJ object) : object_(object) {}
    ~OwnedObject() {
        if (object_) DeleteObject(object_);
    }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    HGDIOBJ Get() const { return object_; }

private:
    HGDIOBJ object_;
};

void DrawCheckMark(HDC dc, const RECT& box, COLORREF color) {
    const OwnedObject pen(CreatePen(PS_SOLID, 2, color));
    const SelectedObject selected(dc, pen.Get());
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    POINT mark[] = {{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 3}};
    Polyline(dc, mark, 3);
}
}  // namespace

MenuPainter::MenuPainter(MenuLook look) : look_(std::move(look)) {
    if (!look_.FontFace.empty() && FontFamilyInstalled(look_.FontFace)) {
        font_ = CreateFontW(look_.FontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, look_.FontFace.c_str());
    }
    if (!font_) {
        NONCLIENTMETRICSW metrics{sizeof(metrics)};
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        font_ = CreateFontIndirectW(&metrics.lfMenuFont);
    }
}

MenuPainter::~MenuPainter() {
    if (font_) DeleteObject(font_);
}

void MenuPainter::Measure(MEASUREITEMSTRUCT& measure) const {
    const MenuItem* item = MenuItem::FromItemData(measure.itemData);
    if (!item) return;
    if (item->IsSeparator()) {
        measure.itemWidth = static_cast<UINT>(look_.IconWidth);
        measure.itemHeight = kSeparatorHeight;
        return;
    }
    HDC screen = GetDC(nullptr);
    SIZE text{};
    {
        SelectedObject selected(screen, font_);
        const std::wstring& caption = item->Caption();
        GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &text);
    }
    ReleaseDC(nullptr, screen);
    measure.itemWidth = static_cast<UINT>(look_.IconWidth + kTextGap + text.cx + kRightSpace);
    measure.itemHeight = static_cast<UINT>(std::max<int>(kMinItemHeight, text.cy + 8));
}

void MenuPainter::Draw(const DRAWITEMSTRUCT& draw) const {
    const MenuItem* item = MenuItem::FromItemData(draw.itemData);
    if (!item) return;
    HDC dc = draw.hDC;
    const RECT& area = draw.rcItem;
    RECT column = area;
    column.right = area.left + look_.IconWidth;
    RECT body = area;
    body.left = column.right;
    FillWithSystemColor(dc, column, look_.IconBackColor);
    FillWithSystemColor(dc, body, look_.Color);

    if (item->IsSeparator()) {
        // The separator colour is the menu's own; its line is drawn a shade darker to show.
        const int y = (area.top + area.bottom) / 2;
        RECT line{body.left + kTextGap, y, area.right, y + 1};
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
        RECT box{column.left + 2, area.top + 1, column.right - 2, area.bottom - 1};
        const int side = std::min(box.right - box.left, box.bottom - box.top);
        box.top = (area.top + area.bottom - side) / 2;
        box.bottom = box.top + side;
        if (!selected) FillWithSystemColor(dc, box, look_.Color);
        FrameWithSystemColor(dc, box, look_.CheckedColor);
        DrawCheckMark(dc, box, GetSysColor(disabled ? look_.DisabledColor : look_.FontColor));
    }

    RECT text = body;
    text.left += kTextGap;
    SelectedObject font(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? look_.DisabledColor : selected ? look_.SelectFontColor : look_.FontColor));
    DrawTextW(dc, item->Caption().c_str(), static_cast<int>(item->Caption().size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

}  // namespace forms
