#include "application.h"

#include <objbase.h>

#include <algorithm>

#include "guard.h"

namespace forms {

namespace {
constexpr wchar_t kWindowClass[] = L"TolviApplication";
// Set as construction begins: the window procedure runs while the window is being created,
// before Instance() has returned.
Application* ConstructedApplication = nullptr;

std::wstring ModuleBaseName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name;
}
}  // namespace

void ReportUnhandledError(const std::wstring& text) { Application::Instance().ShowError(text); }

Application& Application::Instance() {
    static Application application;
    return application;
}

Application::Application() {
    ConstructedApplication = this;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.lpfnWndProc = &Application::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    // Hidden, of zero size and with no extended style; it owns the forms and is never shown.
    window_ = CreateWindowExW(0, kWindowClass, ModuleBaseName().c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                              nullptr, nullptr, instance, nullptr);
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll"))
        setLayeredWindowAttributes_ = reinterpret_cast<SetLayeredWindowAttributesProc>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
}

Application::~Application() {
    if (window_) DestroyWindow(window_);
}

std::wstring Application::Title() const {
    wchar_t title[256] = {};
    GetWindowTextW(window_, title, 256);
    return title;
}

void Application::SetTitle(const std::wstring& title) { SetWindowTextW(window_, title.c_str()); }

void Application::Initialize() {
    if (!comInitialized_) comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
}

void Application::Finalize() {
    if (comInitialized_) CoUninitialize();
    comInitialized_ = false;
}

void Application::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Application::Terminate() { PostQuitMessage(0); }

std::wstring Application::WithFullStop(const std::wstring& text) {
    if (!text.empty() && text.back() == L'.') return text;
    return text + L".";
}

void Application::ShowError(const std::wstring& text) {
    std::wstring shown = WithFullStop(text);
    if (sessionEnding_) {
        OutputDebugStringW((Title() + L": " + shown + L"\n").c_str());
        return;
    }
    if (errorBoxOpen_) {
        if (shown != openError_ &&
            std::find(waitingErrors_.begin(), waitingErrors_.end(), shown) == waitingErrors_.end())
            waitingErrors_.push_back(std::move(shown));
        return;
    }
    struct OpenBox {
        Application& application;
        explicit OpenBox(Application& owner) : application(owner) { application.errorBoxOpen_ = true; }
        ~OpenBox() {
            application.errorBoxOpen_ = false;
            application.openError_.clear();
        }
    } open(*this);
    for (;;) {
        openError_ = shown;
        ShowErrorBox(shown);
        if (waitingErrors_.empty()) break;
        shown = std::move(waitingErrors_.front());
        waitingErrors_.pop_front();
    }
}

void Application::ShowErrorBox(const std::wstring& text) {
    if (errorSink_) {
        errorSink_(Title(), text);
        return;
    }
    HWND owner = GetLastActivePopup(window_);
    if (!owner || !IsWindowVisible(owner)) owner = GetActiveWindow();
    MessageBoxW(owner, text.c_str(), Title().c_str(), MB_ICONERROR | MB_OK);
}

void Application::ShowInformation(HWND owner, const std::wstring& text) {
    if (informationSink_) {
        informationSink_(Title(), text);
        return;
    }
    MessageBoxW(owner, text.c_str(), Title().c_str(), MB_ICONINFORMATION | MB_OK);
}

void Application::SetMessageHandler(UINT message, MessageHandler handler) {
    if (message == 0) return;
    messageHandlers_[message] = std::move(handler);
}

namespace {
// Posted to the application window when WM_ENDSESSION said the session ends: handled only if the
// process is still alive once the session's messages are handled.
constexpr UINT kSessionEndSurvived = WM_APP + 0x51;
}  // namespace

LRESULT Application::SessionMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_QUERYENDSESSION) {
        sessionEnding_ = true;
        return TRUE;  // the program lets the session end
    }
    sessionEnding_ = wParam != FALSE;
    if (sessionEnding_ && OnSessionEnd) {
        const std::function<void()> onSessionEnd = OnSessionEnd;
        Guarded(onSessionEnd);  // an error here is not shown: the session is ending
    }
    // Windows ends the process once WM_ENDSESSION has returned; a process that goes on (its end
    // only announced, or played by another program) gets its error box back at the next
    // message the queue gives.
    if (sessionEnding_) PostMessageW(window_, kSessionEndSurvived, 0, 0);
    return 0;
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Application* application = ConstructedApplication;
    if (application && window == application->window_) {
        if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION)
            return application->SessionMessage(message, wParam, lParam);
        if (message == kSessionEndSurvived) {
            application->sessionEnding_ = false;
            return 0;
        }
        if (auto handler = application->messageHandlers_.find(message);
            handler != application->messageHandlers_.end() && handler->second) {
            LRESULT result = 0;  // an error ends the message's handling with 0
            bool handled = true;
            const MessageHandler run = handler->second;
            Guarded([&] {
                const MessageResult own = run(Message{message, wParam, lParam});
                handled = own.has_value();
                if (own) result = *own;
            });
            if (handled) return result;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace forms
