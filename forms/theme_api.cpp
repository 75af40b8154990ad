#include "theme_api.h"

#include "dpi.h"
#include "loaded_library.h"

namespace forms {

namespace {

// Loaded on the first call and kept for the process's life.
const LoadedLibrary& UxTheme() {
    static const LoadedLibrary library(L"uxtheme.dll");
    return library;
}

using OpenThemeDataForDpiFunction = HTHEME(WINAPI*)(HWND, LPCWSTR, UINT);

}  // namespace

bool ThemeData::Open(HWND window, const wchar_t* classList, int dpi) {
    Close();
    // At the system's DPI the data every window shares; at another, where Windows 10 1703 and
    // later have it, the data for that DPI.
    static const auto openForDpi = UxTheme().Get<OpenThemeDataForDpiFunction>("OpenThemeDataForDpi");
    static const auto open = UxTheme().Get<decltype(&OpenThemeData)>("OpenThemeData");
    if (openForDpi && dpi != SystemDpi()) {
        theme_ = openForDpi(window, classList, static_cast<UINT>(dpi));
    } else if (open) {
        theme_ = open(window, classList);
    }
    return theme_ != nullptr;
}

void ThemeData::Close() {
    static const auto close = UxTheme().Get<decltype(&CloseThemeData)>("CloseThemeData");
    if (theme_ && close) close(theme_);
    theme_ = nullptr;
}

bool ThemeData::DrawBackground(HDC dc, int part, int state, const RECT& rect) const {
    static const auto draw = UxTheme().Get<decltype(&DrawThemeBackground)>("DrawThemeBackground");
    return theme_ && draw && SUCCEEDED(draw(theme_, dc, part, state, &rect, nullptr));
}

bool ThemeData::PartSize(HDC dc, int part, int state, SIZE& size) const {
    static const auto partSize = UxTheme().Get<decltype(&GetThemePartSize)>("GetThemePartSize");
    return theme_ && partSize && SUCCEEDED(partSize(theme_, dc, part, state, nullptr, TS_DRAW, &size));
}

}  // namespace forms
