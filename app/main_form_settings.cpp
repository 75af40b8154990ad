// "Remember Settings" (both File menus): the settings kept for the next start (remember_settings.h).
#include "main_form.h"

namespace app {

void TMainForm::RememberSettings1Click(forms::MenuItem&) { Settings.Toggle(); }

}  // namespace app
