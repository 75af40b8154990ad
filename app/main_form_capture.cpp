// Capture commands: Start and Stop of the preview graph, and the device, format and input-line
// menus. Their items exist with their captions and states; the graph comes with the capture
// components.
#include "main_form.h"

void TMainForm::Start1Click(forms::MenuItem&) {}
void TMainForm::Stop1Click(forms::MenuItem&) {}
void TMainForm::Video1SubClick(forms::MenuItem&) {}
void TMainForm::VideoFormats1SubClick(forms::MenuItem&) {}
void TMainForm::Audio1SubClick(forms::MenuItem&) {}
void TMainForm::AudioFormats1SubClick(forms::MenuItem&) {}
void TMainForm::AudioInputLines1SubClick(forms::MenuItem&) {}
