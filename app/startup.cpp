#include "startup.h"

#include <windows.h>

#include <memory>

#include "forms/application.h"
#include "main_form.h"

namespace {
constexpr wchar_t kInstanceName[] = L"Tolvi1.0";  // the mutex, and the windows' title
constexpr wchar_t kActivateMessageName[] = L"UM_ACTIVEATE";

// Another copy runs: ask it to show its window, and end.
void AskRunningCopyToShowItself() {
    const UINT activate = RegisterWindowMessageW(kActivateMessageName);
    if (activate == 0) return;
    if (HWND running = FindWindowW(nullptr, kInstanceName)) SendMessageW(running, activate, 0, 0);
}
}  // namespace

int RunTolvi() {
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
        AskRunningCopyToShowItself();
    } else {
        application.SetTitle(kInstanceName);
        auto mainForm = std::make_unique<TMainForm>();
        application.SetMainForm(mainForm.get());
        const UINT activate = mainForm->ActivateMessage();
        if (activate != 0) application.SetMessageHandler(activate, [] { if (MainForm) MainForm->ActivateRequest(); });
        application.Run();
        application.SetMainForm(nullptr);
        mainForm.reset();
    }
    application.Finalize();
    return 0;
}
