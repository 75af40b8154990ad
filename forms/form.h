#pragma once
// A top-level window owned by the application window, with a menu bar, aligned child controls,
// owner-drawn menus, and creation and destruction handlers. Every message it hands to the
// program passes the guard (guard.h).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "component_names.h"

namespace forms {

class Control;
class Menu;
class MenuPainter;

class Form {
public:
    using Handler = std::function<void()>;

    Form(const std::wstring& caption, int clientWidth, int clientHeight);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return window_; }
    ComponentNames& Names() { return names_; }

    Handler OnCreate;
    Handler OnDestroy;
    // Runs OnCreate; a derived form calls it once its components exist.
    void Loaded();
    // Runs OnDestroy and destroys the window; a derived form calls it first in its destructor,
    // while its components still exist.
    void DestroyHandle();

    void SetMainMenu(Menu& menu);
    void SetMenuPainter(const MenuPainter* painter) { painter_ = painter; }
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

    // Lays the aligned controls out in the client area again.
    void Realign();
    void AddControl(Control& control);
    void RemoveControl(Control& control);

protected:
    // A derived form's handling of a message; true when handled, with its result.
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static void RegisterWindowClass();
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void SetClientSize(int width, int height);
    void CenterOnDesktop();

    HWND window_ = nullptr;
    ComponentNames names_;
    std::vector<Control*> controls_;
    const MenuPainter* painter_ = nullptr;
    Menu* mainMenu_ = nullptr;
    bool centerOnFirstShow_ = false;
    bool shownBefore_ = false;
    bool destroyed_ = false;
};

}  // namespace forms
