#include "check_marks.h"

void MoveCheck(forms::MenuItem& menu, forms::MenuItem& picked) {
    if (menu.Tag() != -1) menu.Item(menu.Tag()).SetChecked(false);
    menu.SetTag(picked.Tag());
    picked.SetChecked(true);
}

void CheckOnly(forms::MenuItem& group, forms::MenuItem& picked) {
    for (int i = 0; i < group.Count(); ++i) group.Item(i).SetChecked(false);
    picked.SetChecked(true);
}
