#pragma once
// The application object: the hidden top-level application window that owns every form,
// COM for the user-interface thread, the message loop, and the error box that shows an
// error no handler dealt with.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace forms {

class Form;

using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

class Application {
public:
    // Receives what the error box would show; tests record it instead of showing a box.
    using ErrorSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;
    using MessageHandler = std::function<void()>;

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
    // title as caption, the error icon and an OK button.
    void ShowError(const std::wstring& text);
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
    static std::wstring WithFullStop(const std::wstring& text);

    // The form whose closing ends the program.
    Form* MainForm() const { return mainForm_; }
    void SetMainForm(Form* form) { mainForm_ = form; }

    // A handler for a message arriving at the application window (registered messages).
    void SetMessageHandler(UINT message, MessageHandler handler);

    // SetLayeredWindowAttributes, looked up by name in user32 at start; null where user32
    // lacks it.
    SetLayeredWindowAttributesProc LayeredWindowAttributes() const { return setLayered_; }

private:
    Application();
    ~Application();
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND window_ = nullptr;
    Form* mainForm_ = nullptr;
    bool comInitialized_ = false;
    ErrorSink errorSink_;
    std::map<UINT, MessageHandler> messageHandlers_;
    SetLayeredWindowAttributesProc setLayered_ = nullptr;
};

}  // namespace forms
