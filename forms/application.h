#pragma once
// The application object: the hidden top-level application window that owns every form,
// COM for the user-interface thread, the message loop, and the error box that shows an
// error no handler dealt with.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "message.h"

namespace forms {

class Form;
struct FormFactory;

using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

class Application {
public:
    // Receives what the error box would show; tests record it instead of showing a box.
    using ErrorSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;

    // The one application object, with its hidden window, made on first use.
    static Application& Instance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    HWND Handle() const { return window_; }
    std::wstring Title() const;
    void SetTitle(const std::wstring& title);

    // Initialises COM on this thread as a single-threaded apartment.
    void Initialize();
    // Uninitialises COM when Initialize succeeded.
    void Finalize();

    // Runs the message loop until Terminate.
    void Run();
    void Terminate();

    // The error box: the text with a full stop appended when it lacks one, the application's
    // title as caption, the error icon and an OK button. The box runs a message loop; an error
    // raised meanwhile (a timer's handler failing at every tick) opens no second box over it:
    // one with the same text as the open or a waiting box is dropped, others are shown in turn
    // once the open box is closed.
    void ShowError(const std::wstring& text);
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
    // A message box that tells the user how something went (no error): the application's title
    // as caption, the information icon and an OK button, owned by `owner`. Tests record it.
    void ShowInformation(HWND owner, const std::wstring& text);
    void SetInformationSink(ErrorSink sink) { informationSink_ = std::move(sink); }
    static std::wstring WithFullStop(const std::wstring& text);

    // The form whose closing ends the program: the one made by CreateMainForm (form.h).
    Form* MainForm() const { return mainForm_; }

    // The handler for one message arriving at the application window (a registered message);
    // a message number of 0 registers nothing.
    void SetMessageHandler(UINT message, MessageHandler handler);

    // The end of the Windows session. Windows tells top-level windows only, and a form may be
    // the child of another program's window; the application window is always top-level, so
    // it hears the end for the program. OnSessionEnd runs when WM_ENDSESSION says the session
    // ends; the system may end the process as soon as it returns. From WM_QUERYENDSESSION
    // until the end is called off (WM_ENDSESSION with FALSE), or the process is found still
    // alive after WM_ENDSESSION (TRUE) once the queue's next message is handled, no error box is
    // opened: a modal box would hold up the end, so errors go to the debugger's output instead.
    std::function<void()> OnSessionEnd;
    bool SessionEnding() const { return sessionEnding_; }

    // SetLayeredWindowAttributes, looked up by name in user32 at start; null where user32
    // lacks it.
    SetLayeredWindowAttributesProc LayeredWindowAttributes() const { return setLayeredWindowAttributes_; }

private:
    friend struct FormFactory;
    Application();
    ~Application();
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    void SetMainForm(Form* form) { mainForm_ = form; }
    void ShowErrorBox(const std::wstring& text);
    LRESULT SessionMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    Form* mainForm_ = nullptr;
    bool comInitialized_ = false;
    ErrorSink errorSink_;
    ErrorSink informationSink_;
    bool errorBoxOpen_ = false;
    bool sessionEnding_ = false;
    std::wstring openError_;
    std::deque<std::wstring> waitingErrors_;
    std::map<UINT, MessageHandler> messageHandlers_;
    SetLayeredWindowAttributesProc setLayeredWindowAttributes_ = nullptr;
};

}  // namespace forms
