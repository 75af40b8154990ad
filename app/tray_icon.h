#pragma once
// The notification-area icon: added when the window's creation ends, removed when it is
// destroyed, and added again when the shell's notification area is made anew (Explorer
// restarted), since the icon is the only way back to a hidden window. A double-click on it
// shows the window in front; releasing the right button over it opens the context menu at the
// cursor.
#include <windows.h>
#include <shellapi.h>

#include "forms/message.h"

namespace forms {
class Form;
class Menu;
}  // namespace forms

namespace app {

class TrayIcon {
public:
    // The icon's id and the callback message the shell sends with the mouse message.
    static constexpr UINT kId = 100;
    static constexpr UINT kMessage = WM_USER + 1;

    // The icon of form (its window's icon), whose right-button menu is menu; wires the icon's
    // callback and the shell's "TaskbarCreated" message.
    TrayIcon(forms::Form& form, forms::Menu& menu);
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void Add();
    void Remove();
    // The record: filled when the icon is added, and used again to remove it (and to add it
    // again).
    const NOTIFYICONDATAW& Record() const { return record_; }

private:
    forms::MessageResult Callback(LPARAM mouseMessage);

    forms::Form& form_;
    forms::Menu& menu_;
    NOTIFYICONDATAW record_{};
};

}  // namespace app
