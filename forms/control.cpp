#include "control.h"

#include <windowsx.h>

#include <algorithm>

#include "form.h"
#include "guard.h"
#include "menu.h"

namespace forms {

namespace {
constexpr wchar_t kControlClass[] = L"TolviControl";

void RegisterControlClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window in the constructor
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kControlClass;
    registered = RegisterClassExW(&windowClass) != 0;
}

// A point of the control moved into the work area of the monitor that shows most of it, so
// that a menu opened there from the keyboard starts on the screen even when the control's
// corner is off it.
POINT KeptInsideWorkArea(POINT at, HWND window) {
    MONITORINFO monitor{sizeof(monitor)};
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return at;
    const RECT& work = monitor.rcWork;
    at.x = std::clamp<LONG>(at.x, work.left, std::max(work.left, work.right - 1));
    at.y = std::clamp<LONG>(at.y, work.top, std::max(work.top, work.bottom - 1));
    return at;
}

constexpr wchar_t kControlProperty[] = L"TolviControlObject";
constexpr wchar_t kOriginalProcProperty[] = L"TolviControlOriginalProc";
}  // namespace

Control::Control(Form& form, std::wstring name, const wchar_t* windowClass, DWORD style)
    : form_(form), name_(std::move(name)) {
    RegisterControlClass();
    window_ = CreateWindowExW(0, windowClass ? windowClass : kControlClass, L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | style, 0, 0, 0, 0,
                              form.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    // Every control, of whichever class, passes its messages through this object first.
    SetPropW(window_, kControlProperty, this);
    SetPropW(window_, kOriginalProcProperty,
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::WindowProc))));
    brush_ = CreateSolidBrush(color_);
    form.AddControl(*this);
}

Control::~Control() {
    form_.RemoveControl(*this);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(window_, kOriginalProcProperty)));
        RemovePropW(window_, kControlProperty);
        RemovePropW(window_, kOriginalProcProperty);
        DestroyWindow(window_);
    }
    if (brush_) DeleteObject(brush_);
}

void Control::SetAlign(Align align) {
    align_ = align;
    form_.Realign();
}

void Control::SetVisible(bool visible) {
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
    form_.Realign();
}

bool Control::Visible() const { return window_ && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::SetBounds(int left, int top, int width, int height) {
    MoveWindow(window_, left, top, width, height, TRUE);
}

int Control::PreferredHeight() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect.bottom - rect.top;
}

void Control::SetColor(COLORREF color) {
    color_ = color;
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(color_);
    InvalidateRect(window_, nullptr, TRUE);
}

bool Control::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND: {
            wchar_t className[32] = {};
            GetClassNameW(window_, className, 32);
            if (lstrcmpW(className, kControlClass) != 0) return false;
            RECT client{};
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush_);
            result = 1;
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (OnMouseDown) {
                const MouseButton button = message == WM_RBUTTONDOWN   ? MouseButton::Right
                                           : message == WM_MBUTTONDOWN ? MouseButton::Middle
                                                                       : MouseButton::Left;
                OnMouseDown(button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            }
            return false;
        case WM_SIZE:
            if (OnResize) OnResize(LOWORD(lParam), HIWORD(lParam));
            return false;
        case WM_KEYUP:
            // The Menu key, released: a context menu from the keyboard, as Windows' default
            // handling asks for (Wine's does not). A video renderer's window passes its keys here.
            if (wParam == VK_APPS && PopupMenu) {
                SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_), MAKELPARAM(-1, -1));
                result = 0;
                return true;
            }
            return false;
        case WM_CONTEXTMENU:
            if (PopupMenu) {
                POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                if (at.x == -1 && at.y == -1) {  // from the keyboard: at the control's corner
                    at = {0, 0};
                    ClientToScreen(window_, &at);
                    at = KeptInsideWorkArea(at, window_);
                }
                PopupMenu->Popup(at.x, at.y);
                result = 0;
                return true;
            }
            return false;
        default:
            return false;
    }
}

LRESULT CALLBACK Control::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<Control*>(GetPropW(window, kControlProperty));
    auto original = reinterpret_cast<WNDPROC>(GetPropW(window, kOriginalProcProperty));
    if (control) {
        LRESULT result = 0;
        bool handled = false;
        Guarded([&] { handled = control->HandleMessage(message, wParam, lParam, result); });
        if (handled) return result;
    }
    const LRESULT result = original ? CallWindowProcW(original, window, message, wParam, lParam)
                                    : DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY && control) {
        // Destroyed with its form: the handle is no longer ours to use.
        RemovePropW(window, kControlProperty);
        RemovePropW(window, kOriginalProcProperty);
        control->window_ = nullptr;
    }
    return result;
}

}  // namespace forms
