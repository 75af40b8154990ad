#pragma once
// A menu of a form: a menu bar (MainMenu) or a context menu (PopupMenu). Its root item holds
// the top-level items; the form's component names cover every item below it.
#include <windows.h>

#include "component_names.h"
#include "menu_item.h"

namespace forms {

// Where a context menu is opened from. From the notification area the menu's window is not
// the foreground one; the menu then follows the documented pattern (its window brought to the
// foreground before the menu is tracked, WM_NULL posted to it after) so that it closes when the
// user clicks elsewhere.
enum class PopupOrigin { Window, NotificationArea };

class Menu : public MenuTreeOwner {
public:
    enum class Kind { Bar, Popup };

    Menu(std::wstring name, Kind kind, ComponentNames& names);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::wstring& Name() const { return root_.Name(); }
    MenuItem& Items() { return root_; }
    HMENU Handle();

    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool ownerDraw) { ownerDraw_ = ownerDraw; }

    // The window that shows a menu bar, or that receives a context menu's commands; null
    // takes the menu bar back from its window. A form sets and clears it (form.h).
    void SetWindow(HWND window);
    HWND Window() const { return window_; }

    // Opens a context menu at the screen position and returns once it is closed; the picked
    // item's command reaches the menu's window.
    void Popup(int x, int y, PopupOrigin origin = PopupOrigin::Window);

    void ItemAdded(MenuItem& item) override;
    void ItemRemoved(MenuItem& item) override;
    void SubmenuMarkedOutOfDate(MenuItem& item) override;
    bool OwnerDrawn() const override { return ownerDraw_; }

private:
    Kind kind_;
    ComponentNames& names_;
    MenuItem root_;
    bool ownerDraw_ = false;
    HWND window_ = nullptr;
};

}  // namespace forms
