#include "menu_item.h"

#include <map>
#include <set>

#include "error.h"

namespace forms {

namespace {
// Command identifiers of menu items: unique among living items, below the system commands.
constexpr UINT kFirstCommand = 0x0100;
constexpr UINT kLastCommand = 0xEFFF;

std::map<UINT, MenuItem*>& ItemsByCommand() {
    static std::map<UINT, MenuItem*> items;
    return items;
}

// The item data of every living item: an entry's item data is taken only when it is one of
// these (a message may carry anything).
std::set<const MenuItemData*>& LivingItemData() {
    static std::set<const MenuItemData*> data;
    return data;
}

std::map<HMENU, MenuItem*>& ItemsBySubmenu() {
    static std::map<HMENU, MenuItem*> items;
    return items;
}

// Raises an error when every identifier is taken: a menu can hold no further item.
UINT NewCommandId(MenuItem* item) {
    static UINT next = kFirstCommand;
    auto& items = ItemsByCommand();
    if (items.size() >= kLastCommand - kFirstCommand + 1)
        throw Error(Format(L"No menu item can be added: all %d command identifiers are in use",
                           kLastCommand - kFirstCommand + 1));
    while (items.count(next)) next = next == kLastCommand ? kFirstCommand : next + 1;
    const UINT id = next;
    items[id] = item;
    next = next == kLastCommand ? kFirstCommand : next + 1;
    return id;
}
}  // namespace

MenuItem::MenuItem(std::wstring name, std::wstring caption, ClickHandler onClick)
    : OnClick(std::move(onClick)), name_(std::move(name)), caption_(std::move(caption)) {
    commandId_ = NewCommandId(this);
    data_.Item = this;
    LivingItemData().insert(&data_);
    UpdateAccessibleName();
}

MenuItem::~MenuItem() {
    RemoveSubmenuEntries();
    children_.clear();
    if (submenu_) {
        ItemsBySubmenu().erase(submenu_);
        DestroyMenu(submenu_);
    }
    ItemsByCommand().erase(commandId_);
    LivingItemData().erase(&data_);
}

void MenuItem::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    UpdateAccessibleName();
    MarkParentSubmenuOutOfDate();
}

void MenuItem::SetShortCutText(std::wstring text) {
    if (shortCutText_ == text) return;
    shortCutText_ = std::move(text);
    UpdateAccessibleName();
    MarkParentSubmenuOutOfDate();
}

// The native entry's text and the accessible name: the caption, and the shortcut after a tab.
// The accessible name points at that text, whose buffer changes with it.
void MenuItem::UpdateAccessibleName() {
    entryText_ = caption_;
    if (!shortCutText_.empty()) entryText_.append(1, L'\t').append(shortCutText_);
    data_.Accessible.dwMSAASignature = static_cast<DWORD>(MSAA_MENU_SIG);
    data_.Accessible.cchWText = static_cast<DWORD>(entryText_.size());
    data_.Accessible.pszWText = entryText_.data();
}

void MenuItem::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    MarkParentSubmenuOutOfDate();
}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    MarkParentSubmenuOutOfDate();
}

void MenuItem::Click() {
    if (!enabled_ || !OnClick) return;
    // A copy: the handler may free this item (a menu refilled by its own item's handler).
    ClickHandler handler = OnClick;
    handler(*this);
}

MenuItem& MenuItem::Item(int index) const {
    if (index < 0 || index >= Count()) throw Error(Format(L"List index out of bounds (%d)", index));
    return *children_[static_cast<size_t>(index)];
}

template <class Visit>
void MenuItem::ForSubtree(MenuItem& item, Visit visit) {
    visit(item);
    for (auto& child : item.children_) ForSubtree(*child, visit);
}

MenuItem& MenuItem::Add(std::unique_ptr<MenuItem> child) { return Insert(Count(), std::move(child)); }

MenuItem& MenuItem::Insert(int index, std::unique_ptr<MenuItem> child) {
    if (index < 0 || index > Count()) throw Error(Format(L"List index out of bounds (%d)", index));
    MenuItem& added = *child;
    if (MenuTreeOwner* owner = TreeOwner())
        ForSubtree(added, [owner](MenuItem& item) { owner->ItemAdded(item); });  // may raise
    added.parent_ = this;
    children_.insert(children_.begin() + index, std::move(child));
    MarkSubmenuOutOfDate();
    if (children_.size() == 1) MarkParentSubmenuOutOfDate();  // now a submenu rather than a command
    return added;
}

void MenuItem::Delete(int index) {
    MenuItem& child = Item(index);
    // The native entries point at the child: taken out before it is freed, put back from the
    // remaining children when the menu is shown next.
    RemoveSubmenuEntries();
    if (MenuTreeOwner* owner = TreeOwner()) ForSubtree(child, [owner](MenuItem& item) { owner->ItemRemoved(item); });
    children_.erase(children_.begin() + index);
    MarkSubmenuOutOfDate();
    if (children_.empty()) MarkParentSubmenuOutOfDate();  // now a command rather than a submenu
}

void MenuItem::Clear() {
    if (children_.empty()) return;
    RemoveSubmenuEntries();
    if (MenuTreeOwner* owner = TreeOwner())
        for (auto& child : children_) ForSubtree(*child, [owner](MenuItem& item) { owner->ItemRemoved(item); });
    children_.clear();
    MarkSubmenuOutOfDate();
    MarkParentSubmenuOutOfDate();  // now a command rather than a submenu
}

MenuItem* MenuItem::Find(const std::wstring& name) {
    if (name_ == name) return this;
    for (auto& child : children_)
        if (MenuItem* found = child->Find(name)) return found;
    return nullptr;
}

MenuTreeOwner* MenuItem::TreeOwner() const {
    const MenuItem* item = this;
    while (item->parent_) item = item->parent_;
    return item->treeOwner_;
}

void MenuItem::MarkParentSubmenuOutOfDate() {
    if (parent_) parent_->MarkSubmenuOutOfDate();
}

void MenuItem::MarkSubmenuOutOfDate() {
    submenuOutOfDate_ = true;
    if (MenuTreeOwner* owner = TreeOwner()) owner->SubmenuMarkedOutOfDate(*this);
}

HMENU MenuItem::SubmenuHandle() {
    if (!submenu_) {
        submenu_ = menuBar_ ? CreateMenu() : CreatePopupMenu();
        ItemsBySubmenu()[submenu_] = this;
        submenuOutOfDate_ = true;
    }
    return submenu_;
}

void MenuItem::RemoveSubmenuEntries() {
    // RemoveMenu, not DeleteMenu: the children's submenus belong to the children.
    if (submenu_)
        while (GetMenuItemCount(submenu_) > 0) RemoveMenu(submenu_, 0, MF_BYPOSITION);
}

void MenuItem::UpdateSubmenu() {
    HMENU menu = SubmenuHandle();
    if (!submenuOutOfDate_) return;
    const MenuTreeOwner* owner = TreeOwner();
    const bool ownerDraw = owner && owner->OwnerDrawn() && !menuBar_;
    RemoveSubmenuEntries();
    for (auto& child : children_) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
        info.fType = 0;
        if (child->IsSeparator()) info.fType |= MFT_SEPARATOR;
        if (ownerDraw) info.fType |= MFT_OWNERDRAW;
        // Owner-drawn items keep their caption and shortcut as well: the system finds &
        // mnemonics in it, GetMenuString gives it.
        if (!child->IsSeparator()) {
            info.fMask |= MIIM_STRING;
            info.dwTypeData = child->entryText_.data();
        }
        info.fState = (child->checked_ ? MFS_CHECKED : 0) | (child->enabled_ ? 0 : MFS_DISABLED);
        info.wID = child->commandId_;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(&child->data_);
        info.hSubMenu = child->children_.empty() ? nullptr : child->SubmenuHandle();
        InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &info);
    }
    submenuOutOfDate_ = false;
}

MenuItem* MenuItem::FromCommand(UINT commandId) {
    auto& items = ItemsByCommand();
    auto found = items.find(commandId);
    return found == items.end() ? nullptr : found->second;
}

MenuItem* MenuItem::FromSubmenu(HMENU submenu) {
    auto& items = ItemsBySubmenu();
    auto found = items.find(submenu);
    return found == items.end() ? nullptr : found->second;
}

MenuItem* MenuItem::FromItemData(ULONG_PTR itemData) {
    const auto* data = reinterpret_cast<const MenuItemData*>(itemData);
    return LivingItemData().count(data) ? data->Item : nullptr;
}

namespace {
bool SameLetter(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// The character after the first single '&' ("&&" stands for an '&' itself); 0 for none.
wchar_t Mnemonic(const std::wstring& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != L'&') continue;
        if (caption[i + 1] != L'&') return caption[i + 1];
        ++i;
    }
    return 0;
}

// The position of the highlighted entry of a native menu; -1 for none.
int SelectedPosition(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_STATE;
        if (GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) && (info.fState & MFS_HILITE))
            return position;
    }
    return -1;
}
}  // namespace

bool MenuItem::CaptionMatches(wchar_t typed) const {
    if (IsSeparator() || caption_.empty()) return false;
    const wchar_t mnemonic = Mnemonic(caption_);
    return SameLetter(caption_[0], typed) || (mnemonic && SameLetter(mnemonic, typed));
}

LRESULT MenuItem::AnswerMenuChar(wchar_t typed) {
    // The native menu has an entry for every child, in the same order.
    std::vector<int> matches;
    for (int index = 0; index < Count(); ++index)
        if (children_[static_cast<size_t>(index)]->CaptionMatches(typed)) matches.push_back(index);
    if (matches.empty()) return MAKELRESULT(0, MNC_IGNORE);
    if (matches.size() == 1 && children_[static_cast<size_t>(matches.front())]->enabled_)
        return MAKELRESULT(matches.front(), MNC_EXECUTE);
    const int selected = submenu_ ? SelectedPosition(submenu_) : -1;
    int next = matches.front();
    for (int index : matches) {
        if (index > selected) {
            next = index;
            break;
        }
    }
    return MAKELRESULT(next, MNC_SELECT);
}

}  // namespace forms
