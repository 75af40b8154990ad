#pragma once
// A command: one action the user can take, offered by one or more menu items (the same command
// in the menu bar and in a context menu). Its handler runs for a click of any of its items, and
// its enabled and checked state is set once, on the command, for every item that shows it.
//
// A command may stand for a choice among several values, its items in one menu being the
// choices in order: an item's choice is its place among the command's items in its menu, so the
// items at the same place in two menus show the same choice, and checking one checks both.
// A command with one item in each menu is a check box: its one choice, checked by SetChecked.
// A command whose item reads differently in one state (Pause, then Resume) sets the caption of
// all its items at once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menu_item.h"

namespace forms {

class Command {
public:
    using Handler = std::function<void(MenuItem& sender)>;

    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Run with the clicked item as sender.
    Handler OnExecute;

    // The item's click runs the command from now on, and the item shows the command's state.
    void Bind(MenuItem& item);
    // Forgets an item before it is freed.
    void Unbind(MenuItem& item);
    const std::vector<MenuItem*>& Items() const { return items_; }
    // The command an item's click runs; null for an item bound to none.
    static Command* Of(const MenuItem& item);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Every item reads caption (an item bound later too), in place of its own.
    void SetCaption(std::wstring caption);
    // True while a choice is checked.
    bool Checked() const { return choice_ >= 0; }
    // Checks the first choice (a check box's items) or none.
    void SetChecked(bool checked) { CheckChoice(checked ? 0 : -1); }
    // The items that stand for picked's choice are checked in every menu, all others unchecked.
    void CheckChoice(const MenuItem& picked);
    // -1 checks none.
    void CheckChoice(int choice);
    // The checked choice; -1 when none is.
    int Choice() const { return choice_; }
    // picked's choice: its place among the command's items in its menu; -1 for an item not bound.
    int ChoiceOf(const MenuItem& picked) const;

    // Runs the command from code, with its first item as sender, only while the command is
    // enabled; otherwise, or without an item, nothing happens.
    void Execute();

    // What a bound item's OnClick holds.
    struct ItemClick {
        Command* Target;
        void operator()(MenuItem& sender) const { Target->Run(sender); }
    };

private:
    void Run(MenuItem& sender);

    std::vector<MenuItem*> items_;
    bool enabled_ = true;
    int choice_ = -1;
    std::optional<std::wstring> caption_;  // none: each item keeps its own
};

}  // namespace forms
