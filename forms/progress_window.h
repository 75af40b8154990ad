#pragma once
// A small window that shows how far a long piece of work is: a line of text, a bar and a
// Cancel button. It is owned by a form (it stays above it and goes with it) and modeless: the
// form goes on working meanwhile. Cancel and the close box run OnCancel; the window stays
// until the object goes (or its owner is destroyed).
#include <windows.h>

#include <functional>
#include <string>

namespace forms {

class ProgressWindow {
public:
    // Shows the window centred over `owner`, drawn at `dpi`.
    ProgressWindow(HWND owner, const std::wstring& caption, const std::wstring& text, int dpi);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    HWND Handle() const { return window_; }
    // The share of the work done, from 0 to 1.
    void SetFraction(double fraction);
    double Fraction() const { return fraction_; }

    std::function<void()> OnCancel;

    // The Cancel button's control identifier (IDCANCEL), for a driver that clicks it.
    static constexpr int kCancelId = IDCANCEL;

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;
    void Cancel();
    RECT BarRect() const;

    HWND window_ = nullptr;
    HWND button_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring text_;
    double fraction_ = 0;
    int dpi_ = 96;
};

}  // namespace forms
