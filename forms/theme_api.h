#pragma once
// The visual styles' functions (uxtheme), looked up when a window first draws with them rather
// than imported: the library and the theme it reads stay off the way to the first window. Where
// the library or a function is missing, or no visual style is on, the theme is not open and the
// window draws in the classic look.
#include <windows.h>
#include <uxtheme.h>

namespace forms {

// The theme's data for one window's class list, at a DPI.
class ThemeData {
public:
    ThemeData() = default;
    ~ThemeData() { Close(); }
    ThemeData(const ThemeData&) = delete;
    ThemeData& operator=(const ThemeData&) = delete;

    // Opens the data for classList at dpi (at another DPI than the system's through
    // OpenThemeDataForDpi, where uxtheme has it); closes what was open before. Whether a theme
    // is open.
    bool Open(HWND window, const wchar_t* classList, int dpi);
    void Close();
    bool IsOpen() const { return theme_ != nullptr; }

    bool DrawBackground(HDC dc, int part, int state, const RECT& rect) const;
    // The part's size as drawn at this theme's DPI; false where the theme has none.
    bool PartSize(HDC dc, int part, int state, SIZE& size) const;

private:
    HTHEME theme_ = nullptr;
};

}  // namespace forms
