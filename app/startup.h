#pragma once
#include <windows.h>

namespace forms {
class Form;
}  // namespace forms

namespace app {

// The program's start: one copy runs at a time. Returns the process exit code.
int RunTolvi();

// The number of "UM_ACTIVEATE", by which a second copy asks the running one to show itself;
// registered on the first call (start-up makes it before any window exists), 0 when the system
// refused it.
UINT ActivateMessage();
// A second copy asked to see the running one: its window is shown and brought to the front, as
// a double-click on the tray icon does. The second copy has passed on its right to the
// foreground (AllowSetForegroundWindow), so the window can be activated even though this copy
// is in the background.
void ShowOnActivateRequest(forms::Form& form);

}  // namespace app
