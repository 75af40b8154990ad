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

void StatusBar::Paint(HDC dc) {
    if (!themeChecked_) {
        theme_.Open(Handle(), L"Status", dpi_);
        themeChecked_ = true;
    }
    RECT client{};
    GetClientRect(Handle(), &client);
    RECT pane{client.left, client.top + kPaneTop, client.right, client.bottom};
    const RECT grip = GripRect(dc, client);

    if (theme_.IsOpen()) {
        theme_.DrawBackground(dc, 0, 0, client);
        theme_.DrawBackground(dc, SP_GRIPPERPANE, 0, pane);  // the one pane ends at the grip
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &pane, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }

    // The text in the pane, clear of the grip.
    RECT text = pane;
    text.left += kTextIndent;
    text.right = std::max(text.left, grip.left);
    const SelectedObject font(dc, font_.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, simpleText_.c_str(), static_cast<int>(simpleText_.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    if (!theme_.DrawBackground(dc, SP_GRIPPER, 0, grip)) {
        RECT classicGrip = grip;
        DrawFrameControl(dc, &classicGrip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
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
            Paint(dc);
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
