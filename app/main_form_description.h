#pragma once
// The rows of the form description that both menus share: the File submenu, which the menu bar
// shows under File1 and the context menu under File2, one row for each item of both.
#include <span>

#include "main_form.h"

namespace app {

enum class ItemState {
    Plain,
    Disabled,
    Checked,
    // Disabled in the menu bar and enabled in the context menu, until the command's state is
    // first set (Start and Stop at the start).
    DisabledInMenuBar,
};

struct FileMenuRow {
    using ItemField = forms::MenuItem* TMainForm::*;

    // The item in the menu bar's File1 and in the context menu's File2.
    const wchar_t* BarName;
    const wchar_t* ContextName;
    // The parents in each menu; null: File1 and File2 themselves.
    const wchar_t* BarParent;
    const wchar_t* ContextParent;
    const wchar_t* Caption;
    ItemState InitialState;
    int Tag;
    ItemField BarField;
    ItemField ContextField;
    // The command both items run; null for an item that runs OnClick itself (a submenu opened).
    forms::Command MainCommands::*Command;
    TMainForm::ClickHandler OnClick;

    // The row's item in the menu bar (menu 0) or in the context menu (menu 1).
    const wchar_t* Name(int menu) const { return menu == 0 ? BarName : ContextName; }
    const wchar_t* Parent(int menu) const {
        const wchar_t* parent = menu == 0 ? BarParent : ContextParent;
        return parent ? parent : menu == 0 ? L"File1" : L"File2";
    }
    ItemField Field(int menu) const { return menu == 0 ? BarField : ContextField; }
};

// The File submenu, in menu order.
std::span<const FileMenuRow> FileMenuRows();

// A click bound to a handler of one of the form's feature objects (the binding of a feature's
// row, which the feature's command holds, and tests read back).
template <class Feature>
struct FeatureClick {
    Feature* Target;
    void (Feature::*Method)(forms::MenuItem& sender);
    void operator()(forms::MenuItem& sender) const { (Target->*Method)(sender); }
};

}  // namespace app
