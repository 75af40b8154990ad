// The About menu's web links.
#include "main_form.h"

void TMainForm::LinkItem1Click(forms::MenuItem&) {}
void TMainForm::LinkItem2Click(forms::MenuItem&) {}
void TMainForm::LinkItem3Click(forms::MenuItem&) {}
