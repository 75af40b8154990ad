#include "device_menus.h"

namespace app {

forms::MenuItem& AddChoiceItem(forms::MenuItem& menu, std::wstring name, int tag, std::wstring caption,
                               forms::MenuItem::ClickHandler onClick) {
    auto item = std::make_unique<forms::MenuItem>(std::move(name), std::move(caption));
    item->SetTag(tag);
    item->OnClick = std::move(onClick);
    return menu.Add(std::move(item));
}

// Found by the separator item itself, not by caption: a device may be named "-".
int DeviceItemCount(const forms::MenuItem& menu, const forms::MenuItem& separator) {
    for (int i = 0; i < menu.Count(); ++i)
        if (&menu.Item(i) == &separator) return i;
    return menu.Count();
}

forms::MenuItem& AddDeviceItem(forms::MenuItem& menu, const forms::MenuItem& separator, std::wstring name, int tag,
                               std::wstring caption, forms::MenuItem::ClickHandler onClick) {
    auto item = std::make_unique<forms::MenuItem>(std::move(name), std::move(caption));
    item->SetTag(tag);
    item->OnClick = std::move(onClick);
    return menu.Insert(DeviceItemCount(menu, separator), std::move(item));
}

void ClearDeviceItems(forms::MenuItem& menu, const forms::MenuItem& separator) {
    for (int i = DeviceItemCount(menu, separator); i > 0; --i) menu.Delete(i - 1);
}

std::unique_ptr<forms::MenuItem> NotListedItem(std::wstring name, std::wstring caption) {
    auto item = std::make_unique<forms::MenuItem>(std::move(name), std::move(caption));
    item->SetTag(-1);
    item->SetEnabled(false);
    return item;
}

}  // namespace app
