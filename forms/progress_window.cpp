#include "progress_window.h"

#include <algorithm>

#include "dpi.h"
#include "gdi_objects.h"
#include "guard.h"

namespace forms {

namespace {

constexpr wchar_t kClassName[] = L"TolviProgressWindow";
// The layout at 96 DPI: the client area, its margins, the text line, the bar and the button.
constexpr int kWidth = 360, kMargin = 12, kTextHeight = 16, kBarHeight = 18, kButtonWidth = 80, kButtonHeight = 24;
constexpr int kHeight = kMargin + kTextHeight + 8 + kBarHeight + 12 + kButtonHeight + kMargin;

void RegisterClassOnce() {
    static const bool registered = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it exists
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, const std::wstring& caption, const std::wstring& text, int dpi)
    : text_(text), dpi_(dpi > 0 ? dpi : kDesignDpi) {
    RegisterClassOnce();
    const NONCLIENTMETRICSW metrics = NonClientMetricsForDpi(dpi_);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    RECT frame{0, 0, ScaleToDpi(kWidth, dpi_), ScaleToDpi(kHeight, dpi_)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT over{};
    GetWindowRect(owner, &over);
    const int x = std::max(0L, (over.left + over.right - width) / 2);
    const int y = std::max(0L, (over.top + over.bottom - height) / 2);
    window_ = CreateWindowExW(exStyle, kClassName, caption.c_str(), style, x, y, width, height, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressWindow::WindowProc));

    const int buttonWidth = ScaleToDpi(kButtonWidth, dpi_), buttonHeight = ScaleToDpi(kButtonHeight, dpi_);
    button_ =
        CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        ScaleToDpi(kWidth - kMargin - kButtonWidth, dpi_),
                        ScaleToDpi(kHeight - kMargin - kButtonHeight, dpi_), buttonWidth, buttonHeight, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), GetModuleHandleW(nullptr), nullptr);
    if (button_ && font_) SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ShowWindow(window_, SW_SHOW);
    if (button_) SetFocus(button_);
}

ProgressWindow::~ProgressWindow() {
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (font_) DeleteObject(font_);
}

void ProgressWindow::SetFraction(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == fraction_) return;
    fraction_ = fraction;
    if (!window_) return;
    const RECT bar = BarRect();
    InvalidateRect(window_, &bar, FALSE);
}

RECT ProgressWindow::BarRect() const {
    const int top = ScaleToDpi(kMargin + kTextHeight + 8, dpi_);
    return {ScaleToDpi(kMargin, dpi_), top, ScaleToDpi(kWidth - kMargin, dpi_), top + ScaleToDpi(kBarHeight, dpi_)};
}

void ProgressWindow::Paint(HDC dc) const {
    RECT text{ScaleToDpi(kMargin, dpi_), ScaleToDpi(kMargin, dpi_), ScaleToDpi(kWidth - kMargin, dpi_),
              ScaleToDpi(kMargin + kTextHeight, dpi_)};
    const SelectedObject font(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, text_.c_str(), int(text_.size()), &text, DT_LEFT | DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX);

    RECT bar = BarRect();
    FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&bar, -1, -1);
    RECT done = bar;
    done.right = bar.left + LONG((bar.right - bar.left) * fraction_ + 0.5);
    RECT rest = bar;
    rest.left = done.right;
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
    FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
}

void ProgressWindow::Cancel() {
    if (OnCancel) Guarded([this] { OnCancel(); });
}

LRESULT CALLBACK ProgressWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT ProgressWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            Paint(dc);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kCancelId) Cancel();
            return 0;
        case WM_CLOSE:  // the close box: the work is cancelled, the window stays until it ends
            Cancel();
            return 0;
        case WM_NCDESTROY: {
            // Destroyed with its owner: the object forgets the window.
            HWND window = window_;
            window_ = nullptr;
            button_ = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace forms
