#include "desktop_level_watch.h"

#include "desktop_window.h"
#include "forms/application.h"
#include "forms/form.h"

namespace app {

namespace {
// How often the desktop's window and the main window are looked at while at the desktop level.
constexpr UINT kWatchIntervalMs = 250;
}  // namespace

DesktopLevelWatch::DesktopLevelWatch(forms::Form& form) : form_(form) {
    timer_.SetInterval(kWatchIntervalMs);
    timer_.OnTimer = [this] { Check(); };
    // The program destroys its own window only after taking away its handlers (forms::Form), so
    // a WM_DESTROY that arrives here comes from the destruction of a parent.
    form.AddMessageHandler(WM_DESTROY, [this](const forms::Message&) -> forms::MessageResult {
        if (desktopWindow_) {
            lastPlace_ = PlaceOnScreen(form_.Handle());
            LoseWindow();
        }
        return std::nullopt;
    });
    // Dragged on the desktop: the place to come back at follows.
    form.AddMessageHandler(WM_MOVE, [this](const forms::Message&) -> forms::MessageResult {
        if (desktopWindow_ && IsWindow(desktopWindow_)) lastPlace_ = PlaceOnScreen(form_.Handle());
        return std::nullopt;
    });
}

void DesktopLevelWatch::Watch(HWND desktop) {
    desktopWindow_ = desktop;
    if (desktop) lastPlace_ = PlaceOnScreen(form_.Handle());
    timer_.SetEnabled(desktop != nullptr);
}

// A window destroyed without a message to this process (its owner's process killed) is noticed
// here: the desktop's window or the main window gone.
void DesktopLevelWatch::Check() {
    const HWND window = form_.Handle();
    if (!desktopWindow_ || !window) return;  // no watch, or the program is closing the window
    if (!IsWindow(desktopWindow_) || !IsWindow(window)) {
        LoseWindow();
        return;
    }
    lastPlace_ = PlaceOnScreen(window);
}

void DesktopLevelWatch::LoseWindow() {
    if (windowLost_) return;
    windowLost_ = true;
    Watch(nullptr);
    forms::Application::Instance().Terminate();
}

void DesktopLevelWatch::ComeBackAt(const RECT& place) {
    SetWindowPos(form_.Handle(), nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace app
