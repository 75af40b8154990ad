#include "status_bar.h"

#include <vssym32.h>

#include <algorithm>

#include "dpi.h"
#include "form.h"

namespace forms {

namespace {
// The pane's border above the text, the edges around it and the space before the text, in
// pixels at every DPI, as the common controls' status bar keeps them.
constexpr int kPaneTop = 2;
constexpr int kEdges = 2;
constexpr int kTextIndent = 3;
// The least height of the text's line, at 96 DPI: the grip's.
constexpr int kMinLineHeight = 16;
// The space between the text's pane and the owner's part, and the part's border, in pixels at
// every DPI, as between the common controls' status bar's parts.
constexpr int kPaneGap = 2;
constexpr int kPartBorder = 1;

const wchar_t* StatusBarClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{sizeof(windowClass)};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = DefWindowProcW;  // replaced by the control's in its constructor
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = StatusBar::kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    return StatusBar::kClassName;
}

// A device context and a bitmap of a size, compatible with a target's, drawn into off the screen.
class OffscreenBuffer {
public:
    OffscreenBuffer(HDC target, int width, int height)
        : dc_(CreateCompatibleDC(target)), bitmap_(CreateCompatibleBitmap(target, width, height)) {
        if (dc_ && bitmap_.Get()) old_ = SelectObject(dc_, bitmap_.Get());
    }
    ~OffscreenBuffer() {
        if (old_) SelectObject(dc_, old_);
        if (dc_) DeleteDC(dc_);
    }
    OffscreenBuffer(const OffscreenBuffer&) = delete;
    OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;
    bool Ready() const { return old_ != nullptr; }
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
    OwnedObject bitmap_;  // deleted after it is deselected above
    HGDIOBJ old_ = nullptr;
};

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

TEXTMETRICW FontMetrics(HWND window, HGDIOBJ font) {
    TEXTMETRICW metrics{};
    HDC dc = GetDC(window);
    {
        const SelectedObject selected(dc, font);
        GetTextMetricsW(dc, &metrics);
    }
    ReleaseDC(window, dc);
    return metrics;
}
}  // namespace

StatusBar::StatusBar(Form& form, std::wstring name)
    : Control(form, std::move(name), StatusBarClass()), dpi_(form.Dpi()) {
    DpiChanged(dpi_);
    SetAlign(Align::Bottom);
}

StatusBar::~StatusBar() = default;

void StatusBar::DpiChanged(int dpi) {
    const NONCLIENTMETRICSW metrics = NonClientMetricsForDpi(dpi);
    HFONT font = CreateFontIndirectW(&metrics.lfStatusFont);
    if (!font) return;
    font_.Reset(font);
    dpi_ = dpi;
    themeChecked_ = false;  // the theme's parts are sized for the DPI it was opened at
    InvalidateRect(Handle(), nullptr, TRUE);
}

void StatusBar::SetSimpleText(std::wstring text) {
    if (text == simpleText_) return;
    simpleText_ = std::move(text);
    SetWindowTextW(Handle(), simpleText_.c_str());
    InvalidateRect(Handle(), nullptr, TRUE);
}

int StatusBar::PreferredHeight() const {
    const TEXTMETRICW metrics = FontMetrics(Handle(), font_.Get());
    const int line = metrics.tmHeight + (metrics.tmInternalLeading > 0 ? metrics.tmInternalLeading : 2);
    return std::max<int>(line, ScaleToDpi(kMinLineHeight, dpi_)) + kPaneTop + kEdges;
}

void StatusBar::SetOwnerDrawnPart(OwnerDrawnPart part) {
    part_ = std::move(part);
    InvalidateRect(Handle(), nullptr, FALSE);
}

void StatusBar::RemoveOwnerDrawnPart() {
    if (!HasOwnerDrawnPart()) return;
    part_ = {};
    InvalidateRect(Handle(), nullptr, FALSE);
}

void StatusBar::RedrawOwnerDrawnPart() {
    if (!HasOwnerDrawnPart()) return;
    const RECT inside = OwnerDrawnPartRect();
    InvalidateRect(Handle(), &inside, FALSE);
}

RECT StatusBar::OwnerDrawnPartRect() {
    HDC dc = GetDC(Handle());
    const Layout layout = LayOut(dc);
    ReleaseDC(Handle(), dc);
    return layout.PartInside;
}

void StatusBar::OpenThemeOnce() {
    if (themeChecked_) return;
    theme_.Open(Handle(), L"Status", dpi_);
    themeChecked_ = true;
}

// The grip at the right end; the owner's part, at its width for the DPI, ends at the grip (its
// pane runs under it, as the common controls' last part does), and the text's pane ends a gap
// before it. A bar narrower than the part gives the part what there is.
StatusBar::Layout StatusBar::LayOut(HDC dc) {
    OpenThemeOnce();
    Layout layout{};
    GetClientRect(Handle(), &layout.Client);
    const RECT& client = layout.Client;
    layout.Grip = GripRect(dc, client);
    layout.TextPane = RECT{client.left, client.top + kPaneTop, client.right, client.bottom};
    if (!HasOwnerDrawnPart()) return layout;
    const LONG partLeft = std::max<LONG>(client.left, layout.Grip.left - ScaleToDpi(part_.DesignWidth, dpi_));
    layout.PartPane = RECT{partLeft, layout.TextPane.top, client.right, client.bottom};
    layout.PartInside = RECT{partLeft + kPartBorder, layout.PartPane.top + kPartBorder,
                             std::max<LONG>(partLeft + kPartBorder, layout.Grip.left), client.bottom - kPartBorder};
    layout.TextPane.right = std::max<LONG>(client.left, partLeft - kPaneGap);
    return layout;
}

RECT StatusBar::GripRect(HDC dc, const RECT& client) {
    SIZE size{};
    if (!theme_.PartSize(dc, SP_GRIPPER, 0, size)) {
        size.cx = GetSystemMetrics(SM_CXVSCROLL) + 1;
        size.cy = GetSystemMetrics(SM_CYHSCROLL) + 1;
    }
    return RECT{std::max(client.left, client.right - size.cx), std::max(client.top, client.bottom - size.cy),
                client.right, client.bottom};
}

bool StatusBar::OnGrip(POINT screenPoint) {
    HWND form = Owner().Handle();
    const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    if (!(style & WS_THICKFRAME) || IsZoomed(form)) return false;
    RECT client{};
    GetClientRect(Handle(), &client);
    HDC dc = GetDC(Handle());
    const RECT grip = GripRect(dc, client);
    ReleaseDC(Handle(), dc);
    ScreenToClient(Handle(), &screenPoint);
    return PtInRect(&grip, screenPoint) != FALSE;
}

void StatusBar::PaintBuffered(HDC dc, const RECT& area) {
    RECT client{};
    GetClientRect(Handle(), &client);
    OffscreenBuffer buffer(dc, client.right, client.bottom);
    if (!buffer.Ready()) {
        Paint(dc);
        return;
    }
    Paint(buffer.Dc());
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, buffer.Dc(), area.left, area.top,
           SRCCOPY);
}

void StatusBar::Paint(HDC dc) {
    const Layout layout = LayOut(dc);
    const RECT& client = layout.Client;
    RECT pane = layout.TextPane;
    RECT partPane = layout.PartPane;
    const bool withPart = HasOwnerDrawnPart();

    if (theme_.IsOpen()) {
        theme_.DrawBackground(dc, 0, 0, client);
        if (withPart) {
            theme_.DrawBackground(dc, SP_PANE, 0, pane);
            theme_.DrawBackground(dc, SP_GRIPPERPANE, 0, partPane);
        } else {
            theme_.DrawBackground(dc, SP_GRIPPERPANE, 0, pane);  // the one pane ends at the grip
        }
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &pane, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        if (withPart) DrawEdge(dc, &partPane, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }

    // The text in its pane, clear of the grip and of the owner's part.
    RECT text = pane;
    text.left += kTextIndent;
    text.right = std::max(text.left, std::min(pane.right - (withPart ? kEdges : 0), layout.Grip.left));
    {
        const SelectedObject font(dc, font_.Get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, simpleText_.c_str(), static_cast<int>(simpleText_.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    if (!theme_.DrawBackground(dc, SP_GRIPPER, 0, layout.Grip)) {
        RECT classicGrip = layout.Grip;
        DrawFrameControl(dc, &classicGrip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }

    // The owner draws last, in the bar's font and text colour, kept within the part's inside
    // whatever it draws.
    if (withPart && !IsEmpty(layout.PartInside)) {
        const SelectedObject font(dc, font_.Get());
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, layout.PartInside.left, layout.PartInside.top, layout.PartInside.right,
                          layout.PartInside.bottom);
        part_.Draw(dc, layout.PartInside, dpi_);
        RestoreDC(dc, saved);
    }
}

bool StatusBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND:  // the whole client area is painted below
            result = 1;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(Handle(), &paint);
            PaintBuffered(dc, paint.rcPaint);
            EndPaint(Handle(), &paint);
            result = 0;
            return true;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            result = 0;
            return true;
        case WM_THEMECHANGED:
            themeChecked_ = false;
            InvalidateRect(Handle(), nullptr, TRUE);
            return false;
        case WM_NCHITTEST:
            // Over the grip the pointer shows the form's bottom right corner, and a press there
            // sizes the form (below).
            if (OnGrip(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))})) {
                result = HTBOTTOMRIGHT;
                return true;
            }
            return false;
        case WM_NCLBUTTONDOWN:
            if (wParam == HTBOTTOMRIGHT) {
                SendMessageW(Owner().Handle(), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, lParam);
                result = 0;
                return true;
            }
            return false;
        default:
            return Control::HandleMessage(message, wParam, lParam, result);
    }
}

}  // namespace forms
