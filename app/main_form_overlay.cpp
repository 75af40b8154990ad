// Overlay commands of the context menu: "透明度" (transparency), "鼠标穿透" (click-through),
// "窗口位置" (window level), "简单/标准界面" (compact view), "形状" (shape), and dragging by the
// picture.
#include "desktop_window.h"
#include "forms/application.h"
#include "main_form.h"

namespace app {

namespace {

// The alpha of a transparency percentage: 255 − round(percent / 100 × 255), halves rounded to
// even. Worked in integers, so that 90 % (229.5) gives 25 on every compiler.
BYTE AlphaOfTransparency(int percent) {
    const int scaled = percent * 255;
    int rounded = scaled / 100;
    const int remainder = scaled % 100;
    if (remainder > 50 || (remainder == 50 && rounded % 2 != 0)) ++rounded;
    return static_cast<BYTE>(255 - rounded);
}

void AddExtendedStyle(HWND window, LONG bits) {
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | bits);
}

// The window's top edge in its parent's coordinates (the screen's for a top-level window).
int WindowTop(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetAncestor(window, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
    return rect.top;
}

// The window level's three commands: the picked one checked, the other two not.
void CheckLevel(TMainForm& form, const forms::Command& picked) {
    for (forms::Command* level : {&form.Commands.DesktopLevel, &form.Commands.StandardLevel, &form.Commands.FrontLevel})
        level->SetChecked(level == &picked);
}

void SetWindowTop(HWND window, int top) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetAncestor(window, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(window, nullptr, rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TMainForm::TransparentClick(forms::MenuItem& sender) {
    Commands.Transparency.CheckChoice(sender);
    AddExtendedStyle(Handle(), WS_EX_LAYERED);
    const BYTE alpha = AlphaOfTransparency(sender.Tag());
    if (auto setLayeredWindowAttributes = forms::Application::Instance().LayeredWindowAttributes())
        setLayeredWindowAttributes(Handle(), 0, alpha, LWA_ALPHA);
}

// Click-through follows its command's check mark; the window stays layered either way, and the
// transparency level is left as it is.
void TMainForm::N8Click(forms::MenuItem&) {
    if (!Commands.ClickThrough.Checked()) {
        AddExtendedStyle(Handle(), WS_EX_LAYERED | WS_EX_TRANSPARENT);
        Commands.ClickThrough.SetChecked(true);
    } else {
        SetWindowLongW(Handle(), GWL_EXSTYLE, GetWindowLongW(Handle(), GWL_EXSTYLE) & ~WS_EX_TRANSPARENT);
        Commands.ClickThrough.SetChecked(false);
    }
    AddExtendedStyle(Handle(), WS_EX_LAYERED);
}

// "桌面" (desktop): a child of the desktop's icon window, at the same place on the screen; where
// there is none, a top-level window as before. The desktop's window belongs to the shell, which
// may end and take it along: the window is watched and the program comes back without it.
void TMainForm::N11Click(forms::MenuItem&) {
    CheckLevel(*this, Commands.DesktopLevel);
    const HWND desktop = FindDesktopWindow();
    SetParentKeepingPlace(Handle(), desktop, PlaceOnScreen(Handle()));
    DesktopWatch.Watch(desktop);
    shape_.Apply();
}

// "标准" (standard): a top-level window in the normal band, where it was on the screen.
void TMainForm::N12Click(forms::MenuItem&) {
    CheckLevel(*this, Commands.StandardLevel);
    DesktopWatch.Watch(nullptr);
    SetParentKeepingPlace(Handle(), nullptr, PlaceOnScreen(Handle()));
    SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    shape_.Apply();
}

// "前端" (front): a top-level window above all others, where it was on the screen.
void TMainForm::N13Click(forms::MenuItem&) {
    CheckLevel(*this, Commands.FrontLevel);
    DesktopWatch.Watch(nullptr);
    SetParentKeepingPlace(Handle(), nullptr, PlaceOnScreen(Handle()));
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    shape_.Apply();
}

// The compact view: no caption, menu bar or status bar, only the picture. The outer size is
// kept while they go, then the client area is made 40 pixels lower and the window 40 pixels
// further down, so the picture stays about where it was; the standard view reverses it. The
// 40 pixels are at 96 DPI, as the caption and menu bar they stand for.
void TMainForm::N15Click(forms::MenuItem&) {
    const bool toCompact = N5->Tag() == 0;
    const int shift = Scaled(40);
    const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    SetWindowLongW(Handle(), GWL_STYLE, toCompact ? (style & ~WS_CAPTION) : (style | WS_CAPTION));
    SetMenuBarVisible(!toCompact);  // the window's outer size is kept
    StatusBar.SetVisible(!toCompact);
    SetClientHeight(ClientHeight() + (toCompact ? -shift : shift));
    SetWindowTop(Handle(), WindowTop(Handle()) + (toCompact ? shift : -shift));
    N5->SetTag(toCompact ? 1 : 0);
    shape_.SetCompactView(toCompact);  // the outline of the view now shown
}

// "形状" (shape), a radio choice: the check moves to the picked shape, then the window takes it
// (window_shape.h).
void TMainForm::ShapeClick(forms::MenuItem& sender) {
    Commands.Shape.CheckChoice(sender);
    using Outline = WindowShape::Outline;
    shape_.Set(&sender == ShapeCircle1    ? Outline::Circle
               : &sender == ShapeRounded1 ? Outline::Rounded
                                          : Outline::Rectangle);
}

// A press of the left button on the picture moves the window as a drag of its caption does,
// with or without caption. The other buttons start no move: the system's move loop ends only
// when the left button is released, so it would swallow the right button's release, and with
// it the context menu that the right click opens.
void TMainForm::VideoWindowMouseDown(forms::MouseButton button, int, int) {
    if (button != forms::MouseButton::Left) return;
    ReleaseCapture();
    SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

}  // namespace app
