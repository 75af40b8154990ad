#pragma once
// Check marks that move among the children of a menu, one child checked at a time.
#include "forms/menu_item.h"

namespace app {

// A choice menu (Video1, VideoFormats1, Audio1, AudioFormats1, AudioInputLines1) keeps the
// position of its checked child in its Tag, -1 when none is checked. A pick unchecks the child
// at the menu's Tag, takes picked's Tag as the menu's and checks picked.
void MoveCheck(forms::MenuItem& menu, forms::MenuItem& picked);

}  // namespace app
