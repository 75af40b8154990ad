#include "check_marks.h"

namespace app {

void MoveCheck(forms::MenuItem& menu, forms::MenuItem& picked) {
    if (menu.Tag() != -1) menu.Item(menu.Tag()).SetChecked(false);
    menu.SetTag(picked.Tag());
    picked.SetChecked(true);
}

}  // namespace app
