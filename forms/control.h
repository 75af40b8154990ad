#pragma once
// A child window placed on a form: aligned to the client area or its bottom edge, with an
// optional background colour, context menu, mouse-press handler and resize notification.
#include <windows.h>

#include <functional>
#include <string>

namespace forms {

class Form;
class Menu;

enum class Align { None, Client, Bottom };
enum class MouseButton { Left, Right, Middle };

class Control {
public:
    using MouseDownHandler = std::function<void(MouseButton button, int x, int y)>;
    using ResizeHandler = std::function<void(int clientWidth, int clientHeight)>;

    // windowClass null: the framework's own plain control class.
    Control(Form& form, std::wstring name, const wchar_t* windowClass = nullptr, DWORD style = 0);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Handle() const { return window_; }
    const std::wstring& Name() const { return name_; }
    Form& Owner() const { return form_; }

    Align GetAlign() const { return align_; }
    void SetAlign(Align align);
    // The control's own visibility (WS_VISIBLE), whether or not its form is shown.
    bool Visible() const;
    void SetVisible(bool visible);
    void SetBounds(int left, int top, int width, int height);
    // The height the control wants when aligned to an edge.
    virtual int PreferredHeight() const;
    // Its form is now drawn at dpi (forms/dpi.h): a control with a font of its own takes the
    // font's size at that DPI. The plain control has none.
    virtual void DpiChanged(int dpi) { (void)dpi; }

    // Background colour of the plain control.
    void SetColor(COLORREF color);
    COLORREF Color() const { return color_; }

    // Opened at the pointer on a right click, at the control's top left corner from the keyboard.
    Menu* PopupMenu = nullptr;
    MouseDownHandler OnMouseDown;
    // After every change of the control's size, with its new client size (a window that follows
    // the control, such as a video renderer's, is moved here).
    ResizeHandler OnResize;

protected:
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    Form& form_;
    std::wstring name_;
    HWND window_ = nullptr;
    Align align_ = Align::None;
    COLORREF color_ = GetSysColor(COLOR_BTNFACE);
    HBRUSH brush_ = nullptr;
};

}  // namespace forms
