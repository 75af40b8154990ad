#include <windows.h>

#include "filterkit/timeline.h"
#include "startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    timeline::Mark("main entered");
    return app::RunTolvi();
}
