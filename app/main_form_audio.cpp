// The audio device, format and input-line menus.
#include "main_form.h"

void TMainForm::Audio1SubClick(forms::MenuItem&) {}
void TMainForm::AudioFormats1SubClick(forms::MenuItem&) {}
void TMainForm::AudioInputLines1SubClick(forms::MenuItem&) {}
