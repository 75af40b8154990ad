#pragma once
// The desktop level's parent, watched. The desktop's window belongs to the shell, in another
// process; when the shell ends (Explorer restarted, or crashed) that window is destroyed, and the
// system destroys its child windows with it, also those of other processes: the main window
// would go, and the program would live on with no window and no icon. Nothing warns before the
// shell's windows go, so the program does not try to get ahead of it: it notices the loss (its
// window being destroyed by another hand, or found gone) and makes the window anew. Taking the
// window back to the top level when its WM_DESTROY arrives would be too late: the parent's
// destruction goes on to send WM_DESTROY to the window's own children (the status bar drops its
// state on it), and a half-destroyed window would stay.
#include <windows.h>

#include "forms/timer.h"

namespace forms {
class Form;
}  // namespace forms

namespace app {

class DesktopLevelWatch {
public:
    // Watches form's window while it is a child of the desktop's window.
    explicit DesktopLevelWatch(forms::Form& form);
    DesktopLevelWatch(const DesktopLevelWatch&) = delete;
    DesktopLevelWatch& operator=(const DesktopLevelWatch&) = delete;

    // The desktop's window that the form's window is now a child of (null: none, the watch
    // ends).
    void Watch(HWND desktop);

    // The form's window went with the desktop's window: the message loop is ended so that
    // start-up makes the window anew, at the standard level (ending this one's graph first, so
    // that a recording's file is complete), at LastPlace, the window's last place on the screen.
    bool WindowLost() const { return windowLost_; }
    const RECT& LastPlace() const { return lastPlace_; }
    // Puts the window of a form made anew where the lost one was.
    void ComeBackAt(const RECT& place);

private:
    void Check();
    void LoseWindow();

    forms::Form& form_;
    HWND desktopWindow_ = nullptr;
    RECT lastPlace_{};
    bool windowLost_ = false;
    forms::Timer timer_;
};

}  // namespace app
