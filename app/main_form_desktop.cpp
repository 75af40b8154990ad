// The desktop level's parent, watched. The desktop's window belongs to the shell, in another
// process; when the shell ends (Explorer restarted, or crashed) that window is destroyed, and the
// system destroys its child windows with it, also those of other processes: the main window
// would go, and the program would live on with no window and no icon. Nothing warns before the
// shell's windows go, so the program does not try to get ahead of it: it notices the loss (its
// window being destroyed by another hand, or found gone) and makes the window anew. Taking the
// window back to the top level when its WM_DESTROY arrives would be too late: the parent's
// destruction goes on to send WM_DESTROY to the window's own children (the status bar drops its
// state on it), and a half-destroyed window would stay.
#include "forms/application.h"
#include "main_form.h"

namespace {
// How often the desktop's window and the main window are looked at while at the desktop level.
constexpr UINT kDesktopWatchIntervalMs = 250;
}  // namespace

RECT TMainForm::PlaceOnScreen() const {
    RECT place{};
    GetWindowRect(Handle(), &place);
    return place;
}

void TMainForm::WireDesktopWatch() {
    desktopWatch_.SetInterval(kDesktopWatchIntervalMs);
    desktopWatch_.OnTimer = [this] { CheckDesktopWindow(); };
    // The program destroys its own window only after taking away its handlers (forms::Form), so
    // a WM_DESTROY that arrives here comes from the destruction of a parent.
    AddMessageHandler(WM_DESTROY, [this](const forms::Message&) -> forms::MessageResult {
        if (desktopWindow_) {
            lastPlace_ = PlaceOnScreen();
            LoseWindow();
        }
        return std::nullopt;
    });
    // Dragged on the desktop: the place to come back at follows.
    AddMessageHandler(WM_MOVE, [this](const forms::Message&) -> forms::MessageResult {
        if (desktopWindow_ && IsWindow(desktopWindow_)) lastPlace_ = PlaceOnScreen();
        return std::nullopt;
    });
}

void TMainForm::WatchDesktopWindow(HWND desktop) {
    desktopWindow_ = desktop;
    if (desktop) lastPlace_ = PlaceOnScreen();
    desktopWatch_.SetEnabled(desktop != nullptr);
}

// A window destroyed without a message to this process (its owner's process killed) is noticed
// here: the desktop's window or the main window gone.
void TMainForm::CheckDesktopWindow() {
    if (!desktopWindow_ || !Handle()) return;  // no watch, or the program is closing the window
    if (!IsWindow(desktopWindow_) || !IsWindow(Handle())) {
        LoseWindow();
        return;
    }
    lastPlace_ = PlaceOnScreen();
}

void TMainForm::LoseWindow() {
    if (windowLost_) return;
    windowLost_ = true;
    WatchDesktopWindow(nullptr);
    forms::Application::Instance().Terminate();
}

void TMainForm::ComeBackAt(const RECT& place) {
    SetWindowPos(Handle(), nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
