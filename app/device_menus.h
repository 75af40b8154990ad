#pragma once
// The items of the choice menus (Video1, VideoFormats1, Audio1, AudioFormats1, AudioInputLines1;
// check_marks.h) that the program adds from what the devices offer.
#include <memory>
#include <string>

#include "forms/menu_item.h"

namespace app {

// Adds a new last child of a choice menu, with its Tag and the click that picks it.
forms::MenuItem& AddChoiceItem(forms::MenuItem& menu, std::wstring name, int tag, std::wstring caption,
                               forms::MenuItem::ClickHandler onClick);

// The device menus (Video1, Audio1) end with a separator and "Properties...": their device
// items (and "<none>") are the items before that separator, at the positions their Tags name.
// DeviceItemCount counts them, AddDeviceItem adds one after the others, ClearDeviceItems frees
// them all.
int DeviceItemCount(const forms::MenuItem& menu, const forms::MenuItem& separator);
forms::MenuItem& AddDeviceItem(forms::MenuItem& menu, const forms::MenuItem& separator, std::wstring name, int tag,
                               std::wstring caption, forms::MenuItem::ClickHandler onClick);
void ClearDeviceItems(forms::MenuItem& menu, const forms::MenuItem& separator);

// The greyed item that ends a list the program cut: "more formats not listed", "more devices
// not listed".
std::unique_ptr<forms::MenuItem> NotListedItem(std::wstring name, std::wstring caption);

}  // namespace app
