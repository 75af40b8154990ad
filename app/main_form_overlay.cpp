// Overlay commands of the context menu: "隐藏/显示" (hide/show), "还原大小" (restore size),
// "简单/标准界面" (compact view), "鼠标穿透" (click-through), "窗口位置" (window level),
// "透明度" (transparency), and dragging by the picture.
#include "main_form.h"

void TMainForm::N3Click(forms::MenuItem&) {}
void TMainForm::N4Click(forms::MenuItem&) {}
void TMainForm::N15Click(forms::MenuItem&) {}
void TMainForm::N8Click(forms::MenuItem&) {}
void TMainForm::N11Click(forms::MenuItem&) {}
void TMainForm::N12Click(forms::MenuItem&) {}
void TMainForm::N13Click(forms::MenuItem&) {}
void TMainForm::TransparentClick(forms::MenuItem&) {}
void TMainForm::VideoWindowMouseDown(forms::MouseButton, int, int) {}
