#pragma once
// Menu items: the tree a form describes (name, caption, tag, check mark, enabled flag, click
// handler, children) and the native Windows menus that show it. An item's submenu is the native
// menu that shows its children; every change marks the submenu that shows the item as out of
// date, and the form brings it up to date just before Windows shows it (WM_INITMENUPOPUP), at
// once for a menu bar.
#include <windows.h>
#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class MenuItem;

// What the item data of an item's native menu entry points to. Assistive technology reads an
// owner-drawn item's name from an MSAAMENUINFO at the start of its item data; the item follows.
struct MenuItemData {
    MSAAMENUINFO Accessible;
    MenuItem* Item;
};

// Told about changes of a menu tree: the menu that shows it (menu.h) and the form that keeps
// its components' names unique.
class MenuTreeOwner {
public:
    virtual void ItemAdded(MenuItem& item) = 0;               // for each item of an added subtree
    virtual void ItemRemoved(MenuItem& item) = 0;             // for each item of a removed subtree
    virtual void SubmenuMarkedOutOfDate(MenuItem& item) = 0;  // item's submenu no longer shows its children
    virtual bool OwnerDrawn() const = 0;                      // items drawn by the form (menu_painter.h)
protected:
    ~MenuTreeOwner() = default;
};

class MenuItem {
public:
    using ClickHandler = std::function<void(MenuItem& sender)>;

    // Raises an error when the command identifiers are all in use (about 61 000 living items).
    explicit MenuItem(std::wstring name, std::wstring caption = {}, ClickHandler onClick = {});
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::wstring& Name() const { return name_; }
    const std::wstring& Caption() const { return caption_; }
    void SetCaption(std::wstring caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsSeparator() const { return caption_ == L"-"; }
    // The key that runs the item without the menu, as the menu shows it at the right ("Ctrl+F1");
    // empty for none. The native entry carries it after a tab, as menus of the system do, so that
    // GetMenuString and assistive technology read it with the caption.
    const std::wstring& ShortCutText() const { return shortCutText_; }
    void SetShortCutText(std::wstring text);

    ClickHandler OnClick;
    // Runs OnClick with this item as sender, only while the item is enabled. An item with a
    // submenu is clicked as the submenu opens (the form does it on WM_INITMENUPOPUP).
    void Click();

    MenuItem* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    // The child at index; raises "List index out of bounds (index)" outside the list.
    MenuItem& Item(int index) const;
    // Adds child as the last child and returns it.
    MenuItem& Add(std::unique_ptr<MenuItem> child);
    // Puts child at index (0 to Count()), the children from there on moving one down, and
    // returns it; raises "List index out of bounds (index)" outside that range.
    MenuItem& Insert(int index, std::unique_ptr<MenuItem> child);
    // Frees the child at index; raises "List index out of bounds (index)" outside the list.
    void Delete(int index);
    // Frees every child.
    void Clear();
    // This item or the first item below it with that name; null when there is none.
    MenuItem* Find(const std::wstring& name);

    // The owner told about changes; set on a menu's root item (menu.h).
    void SetTreeOwner(MenuTreeOwner* owner) { treeOwner_ = owner; }
    // Makes this root item's native menu a menu bar rather than a popup menu.
    void MakeMenuBarRoot() { menuBar_ = true; }

    // The command identifier that the item's pick sends to the menu's window.
    UINT CommandId() const { return commandId_; }
    HMENU SubmenuHandle();  // made on first use
    bool HasSubmenuHandle() const { return submenu_ != nullptr; }
    // Refills the submenu from the children when it is out of date. The items of a menu
    // bar are drawn by the system; those of popup menus by the form when the menu says so.
    void UpdateSubmenu();
    bool SubmenuOutOfDate() const { return submenuOutOfDate_; }

    static MenuItem* FromCommand(UINT commandId);
    static MenuItem* FromSubmenu(HMENU submenu);
    // The item of a native menu entry's item data (a MenuItemData); null for none and for
    // anything that is not a living item's.
    static MenuItem* FromItemData(ULONG_PTR itemData);

    // The answer to WM_MENUCHAR for a character typed while this item's submenu is open: the
    // child whose caption starts with it or has it as its & mnemonic, compared without case.
    // One enabled child is executed (MNC_EXECUTE); several are selected in turn from the one
    // selected now (MNC_SELECT), as is a lone disabled child; none lets the system beep
    // (MNC_IGNORE).
    LRESULT AnswerMenuChar(wchar_t typed);

private:
    MenuTreeOwner* TreeOwner() const;
    void MarkParentSubmenuOutOfDate();
    void MarkSubmenuOutOfDate();
    void RemoveSubmenuEntries();
    void UpdateAccessibleName();
    bool CaptionMatches(wchar_t typed) const;
    template <class Visit>
    static void ForSubtree(MenuItem& item, Visit visit);

    std::wstring name_;
    std::wstring caption_;
    std::wstring shortCutText_;
    std::wstring entryText_;  // the native entry's text: the caption, then a tab and the shortcut
    int tag_ = 0;
    bool checked_ = false;
    bool enabled_ = true;
    MenuItem* parent_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> children_;
    MenuTreeOwner* treeOwner_ = nullptr;
    UINT commandId_ = 0;
    HMENU submenu_ = nullptr;
    bool submenuOutOfDate_ = true;
    bool menuBar_ = false;
    MenuItemData data_{};
};

}  // namespace forms
