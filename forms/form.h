#pragma once
// A top-level window owned by the application window, with a menu bar, aligned child controls,
// owner-drawn menus, creation and destruction handlers, and a handler per message. Every
// message it handles passes the guard (guard.h) as a whole: its own layout and menu painting
// as well as the program's handlers.
//
// What a concern of the program attaches to a form, each from its own source file:
// - AddMessageHandler(message, handler): a handler for a message (a notification-area
//   callback, WM_SYSCOMMAND, a registered message such as "TaskbarCreated", a graph's event
//   message, WM_ENDSESSION...). Several concerns may handle one message: its handlers run in
//   the order they were added, before the form's own handling. A handler that returns a result
//   ends the message's handling; returning nothing passes the message on (to the next handler,
//   then to the form, then to DefWindowProc), so a WM_SYSCOMMAND handler can take SC_MINIMIZE
//   and pass the rest on. The form's own layout is the first handler of WM_SIZE, so a handler
//   added for WM_SIZE finds the controls laid out in the new size. A message number of 0 (a
//   failed RegisterWindowMessage) registers nothing.
// - Menu::Popup(x, y, PopupOrigin::NotificationArea) (menu.h): a context menu opened from the
//   notification area, which closes when the user clicks elsewhere.
// - SetMenuBarVisible(false / true): takes the menu bar away and gives it back; the outer size
//   stays, so the client area grows or shrinks by the bar's height.
// - Control::OnResize (control.h): told the control's new client size, for a window that
//   follows a control (a video renderer's window inside the picture control).
// - Dpi() / Scaled(pixels): the DPI of the monitor the window is on, and a size designed at
//   96 DPI at that DPI. A form follows a move to a monitor of another DPI (WM_DPICHANGED): it
//   takes the size and place the system suggests, its controls their fonts (Control::DpiChanged)
//   and its owner-drawn menu items measure themselves again.
// Forms are made by CreateForm / CreateMainForm (below), which run OnCreate once the form and
// its components exist, and OnDestroy before they are destroyed.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "component_names.h"
#include "message.h"

namespace forms {

class Control;
class Menu;
class MenuPainter;
struct FormFactory;

class Form {
public:
    using Handler = std::function<void()>;

    // The client size is given at 96 DPI and scaled to the DPI of the window's monitor.
    Form(const std::wstring& caption, int clientWidth, int clientHeight);
    // Destroys the window when the factory's deleter has not (without OnDestroy: the derived
    // form's components are gone by then).
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The window class of every form, by which another process can find a form.
    static const wchar_t* WindowClassName();

    HWND Handle() const { return window_; }
    ComponentNames& Names() { return names_; }

    // The DPI the window is drawn at, and a size in pixels at 96 DPI brought to it.
    int Dpi() const { return dpi_; }
    int Scaled(int designPixels) const;

    // Run by the factory: OnCreate once the form is made, OnDestroy before the window and the
    // components are destroyed. An error in either is shown and the rest goes on.
    Handler OnCreate;
    Handler OnDestroy;

    // Adds a handler for a message, run after those added before it.
    void AddMessageHandler(UINT message, MessageHandler handler);

    // The menu bar, shown at once; the client size stays as it was.
    void SetMainMenu(Menu& menu);
    // A context menu whose commands come to this form. The form forgets its menus' window when
    // its window is destroyed; each menu must live until then (a member of the derived form).
    void AttachMenu(Menu& menu);
    void SetMenuBarVisible(bool visible);
    bool MenuBarVisible() const;
    void SetMenuPainter(const MenuPainter* painter) { painter_ = painter; }
    // The control whose context menu opens when the form itself is asked for one from the
    // keyboard (Shift+F10 or the Menu key while the form has the focus): at the control's top
    // left corner, as when the control has the focus. Null: the default handling.
    void SetKeyboardMenuControl(Control* control) { keyboardMenuControl_ = control; }
    // On the first showing the window is centred on the desktop.
    void SetCenterOnFirstShow(bool center) { centerOnFirstShow_ = center; }

    bool Visible() const { return IsWindowVisible(window_) != FALSE; }
    // Makes the window visible and brings it to the top.
    void Show();
    void Hide();
    void BringToFront();
    // Closes the form; closing the application's main form ends the message loop.
    void Close();

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    // Lays the aligned controls out in the client area again; also done at every resize and
    // whenever the form is shown.
    void Realign();
    void AddControl(Control& control);
    void RemoveControl(Control& control);

protected:
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend struct FormFactory;
    static void RegisterWindowClass();
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    MessageResult HandleOwnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RunCreationHandler();
    void DestroyHandle();
    void SetClientSize(int width, int height);
    void CenterOnDesktop();
    void ChangeDpi(int dpi, const RECT* suggested);
    void DpiChangedMessage(WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    ComponentNames names_;
    std::vector<Control*> controls_;
    std::vector<Menu*> menus_;
    std::map<UINT, std::vector<MessageHandler>> messageHandlers_;
    const MenuPainter* painter_ = nullptr;
    Control* keyboardMenuControl_ = nullptr;
    Menu* mainMenu_ = nullptr;
    int dpi_ = 96;
    bool centerOnFirstShow_ = false;
    bool shownBefore_ = false;
    bool destroyed_ = false;
};

// Runs OnDestroy and destroys the window while the derived form still exists, then the form.
struct FormDeleter {
    void operator()(Form* form) const noexcept;
};
template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter>;

struct FormFactory {
    static void Created(Form& form, bool mainForm);
    static void Destroy(Form* form) noexcept;
};

// Makes a form and runs its creation handler.
template <class T, class... Args>
FormPtr<T> CreateForm(Args&&... args) {
    static_assert(std::is_base_of_v<Form, T>);
    FormPtr<T> form(std::make_unique<T>(std::forward<Args>(args)...).release());
    FormFactory::Created(*form, false);
    return form;
}

// Makes the application's main form: known as such before its creation handler runs, so that
// closing it at any time, from within that handler too, ends the program.
template <class T, class... Args>
FormPtr<T> CreateMainForm(Args&&... args) {
    static_assert(std::is_base_of_v<Form, T>);
    FormPtr<T> form(std::make_unique<T>(std::forward<Args>(args)...).release());
    FormFactory::Created(*form, true);
    return form;
}

}  // namespace forms
