// Recording commands ("Start Capture Avi", "Stop Capture Avi") and the status line's timer.
#include "main_form.h"

void TMainForm::StartCapture1Click(forms::MenuItem&) {}
void TMainForm::StopCapture1Click(forms::MenuItem&) {}
void TMainForm::TimerTimer() {}
