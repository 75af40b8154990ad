#include "startup.h"

#include <windows.h>

#include "desktop_window.h"
#include "forms/application.h"
#include "forms/form.h"
#include "main_form.h"

namespace app {

namespace {
constexpr wchar_t kInstanceName[] = L"Tolvi1.0";  // the mutex, and the windows' title
// How long a second copy waits for the running one to answer before it ends all the same.
constexpr UINT kActivateTimeoutMs = 5000;

// Another copy runs: ask its main window to show itself, and end. The window is looked up on
// the program's own window class, so that another window with the title (the running copy's
// error box, for one) is passed over, among the top-level windows and, at the desktop level,
// among the desktop's; a running copy that hangs does not hang this one.
void AskRunningCopyToShowItself(UINT activate) {
    if (activate == 0) return;
    HWND running = FindTopLevelOrOnDesktop(forms::Form::WindowClassName(), kInstanceName);
    if (!running) return;
    // This copy was just started by the user and may take the foreground; the running copy, in
    // the background, may not unless it is given the right.
    DWORD runningProcess = 0;
    GetWindowThreadProcessId(running, &runningProcess);
    AllowSetForegroundWindow(runningProcess);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(running, activate, 0, 0, SMTO_ABORTIFHUNG, kActivateTimeoutMs, &ignored);
}
}  // namespace

int RunTolvi() {
    // Registered before any window exists: every window that handles it knows its number.
    const UINT activate = ActivateMessage();

    // The application object, with its hidden application window.
    forms::Application& application = forms::Application::Instance();
    // No taskbar button at any time: the notification-area icon takes that role.
    HWND applicationWindow = application.Handle();
    SetWindowLongW(applicationWindow, GWL_EXSTYLE, GetWindowLongW(applicationWindow, GWL_EXSTYLE) + WS_EX_TOOLWINDOW);
    application.Initialize();

    // Only the name's existence is tested; the handle stays open for the life of the process
    // (the system closes it at exit, which frees the name for the next start).
    HANDLE instanceMutex = CreateMutexW(nullptr, FALSE, kInstanceName);
    const DWORD mutexError = GetLastError();
    (void)instanceMutex;

    if (mutexError == ERROR_ALREADY_EXISTS) {
        AskRunningCopyToShowItself(activate);
    } else {
        application.SetTitle(kInstanceName);
        // The application window bears the title too: a request sent to it reaches the form.
        application.SetMessageHandler(activate, [](const forms::Message&) -> forms::MessageResult {
            if (MainForm) ShowOnActivateRequest(*MainForm);
            return 0;
        });
        AllowMessageFromLowerIntegrity(applicationWindow, activate);
        // The main window is made anew, where it was, when the desktop's window took it along.
        bool windowLost = false;
        RECT lastPlace{};
        do {
            auto mainForm = forms::CreateMainForm<TMainForm>();
            if (windowLost) mainForm->DesktopWatch.ComeBackAt(lastPlace);
            application.Run();
            windowLost = mainForm->DesktopWatch.WindowLost();
            lastPlace = mainForm->DesktopWatch.LastPlace();
            mainForm.reset();
        } while (windowLost);
    }
    application.Finalize();
    return 0;
}

UINT ActivateMessage() {
    static const UINT message = RegisterWindowMessageW(L"UM_ACTIVEATE");
    return message;
}

void ShowOnActivateRequest(forms::Form& form) {
    form.Show();
    SetForegroundWindow(form.Handle());
}

}  // namespace app
