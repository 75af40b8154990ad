#pragma once
// A key of the whole system for a form's window (RegisterHotKey): pressed in any program, also
// while the window is hidden or lets the mouse through, it reaches the window. Such keys are the
// system's to give, first come first served: where another program holds one, the window goes
// without it, the items that would show it show nothing, and nothing else is said or lost.
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace forms {

class Command;
class Form;

class HotKey {
public:
    // modifiers (MOD_CONTROL | MOD_ALT...) and key (VK_F12...) make the key; text is how the
    // menus name it ("Ctrl+Alt+F12"); id tells the form's keys apart.
    HotKey(Form& form, int id, UINT modifiers, UINT key, std::wstring text);
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Asks the system for the key for the form's window; each press (not its repeats while held
    // down) then runs pressed. The items of the commands in shownOn show the text as their
    // shortcut while the window holds the key, no shortcut otherwise.
    void Register(std::initializer_list<Command*> shownOn, std::function<void()> pressed);
    // Gives the key back (while the window still exists); nothing when it was never held.
    void Unregister();
    bool Held() const { return held_; }

private:
    Form& form_;
    const int id_;
    const UINT modifiers_;
    const UINT key_;
    const std::wstring text_;
    std::function<void()> pressed_;
    bool held_ = false;
};

}  // namespace forms
