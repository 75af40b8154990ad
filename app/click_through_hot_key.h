#pragma once
// Ctrl+Alt+F12: the way back from click-through. With click-through on, the window takes no
// mouse input, and at the desktop level or with the tray icon out of reach nothing else gives
// it back; the key turns click-through off and brings the window forward, and a second press
// turns it on again, as "鼠标穿透" (N8, its command) does. The keys are the system's to give: where another
// program holds them, the window goes without, and the menu shows no shortcut.

namespace forms {
class Command;
class Form;
}  // namespace forms

namespace app {

class ClickThroughHotKey {
public:
    explicit ClickThroughHotKey(forms::Form& form) : form_(form) {}
    ClickThroughHotKey(const ClickThroughHotKey&) = delete;
    ClickThroughHotKey& operator=(const ClickThroughHotKey&) = delete;

    // Asks for the keys for the form's window; a press runs clickThrough ("鼠标穿透"). Its items
    // show the keys as their shortcut while the window holds them.
    void Register(forms::Command& clickThrough);
    // Gives the keys back (while the window still exists).
    void Unregister();

private:
    void Pressed();

    forms::Form& form_;
    forms::Command* clickThrough_ = nullptr;
    bool registered_ = false;
};

}  // namespace app
