#include "menu.h"

namespace forms {

Menu::Menu(std::wstring name, Kind kind, ComponentNames& names) : kind_(kind), names_(names), root_(std::move(name)) {
    if (kind_ == Kind::Bar) root_.MakeMenuBarRoot();
    names_.Add(root_.Name(), &root_);
    root_.SetTreeOwner(this);
}

Menu::~Menu() {
    // A window destroys the menu bar it shows; take it back first, the items own their menus.
    if (kind_ == Kind::Bar && window_ && IsWindow(window_) && GetMenu(window_) == root_.SubmenuHandle())
        SetMenu(window_, nullptr);
    root_.Clear();
    root_.SetTreeOwner(nullptr);
    names_.Remove(root_.Name(), &root_);
}

HMENU Menu::Handle() {
    root_.UpdateSubmenu();
    return root_.SubmenuHandle();
}

void Menu::SetWindow(HWND window) {
    if (kind_ == Kind::Bar && window_ && window_ != window && IsWindow(window_) &&
        GetMenu(window_) == root_.SubmenuHandle())
        SetMenu(window_, nullptr);
    window_ = window;
    if (kind_ == Kind::Bar && window_) SetMenu(window_, Handle());
}

void Menu::Popup(int x, int y, PopupOrigin origin) {
    if (!window_) return;
    const bool fromNotificationArea = origin == PopupOrigin::NotificationArea;
    if (fromNotificationArea) SetForegroundWindow(window_);
    TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
    if (fromNotificationArea) PostMessageW(window_, WM_NULL, 0, 0);
}

void Menu::ItemAdded(MenuItem& item) { names_.Add(item.Name(), &item); }

void Menu::ItemRemoved(MenuItem& item) { names_.Remove(item.Name(), &item); }

void Menu::SubmenuMarkedOutOfDate(MenuItem& item) {
    // Popup menus are brought up to date when Windows is about to show them; a menu bar is
    // always in view, so it is redrawn at once.
    if (kind_ == Kind::Bar && &item == &root_ && window_ && root_.HasSubmenuHandle()) {
        root_.UpdateSubmenu();
        DrawMenuBar(window_);
    }
}

}  // namespace forms
