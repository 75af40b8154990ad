// "Repair Avi...": a complete copy of an AVI a recording left incomplete (avi_repair.h).
#include "main_form.h"

namespace app {

void TMainForm::RepairAvi1Click(forms::MenuItem&) { Repair.AskAndStart(); }

}  // namespace app
