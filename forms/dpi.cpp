#include "dpi.h"

#include <initializer_list>

namespace forms {

namespace {

template <class Function>
Function User32Function(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

void ScaleFont(LOGFONTW& font, int from, int to) { font.lfHeight = MulDiv(font.lfHeight, to, from); }

}  // namespace

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int DpiOfWindow(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

NONCLIENTMETRICSW NonClientMetricsForDpi(int dpi) {
    using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto systemParametersInfoForDpi =
        User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{sizeof(metrics)};
    if (systemParametersInfoForDpi &&
        systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi)))
        return metrics;
    // Before Windows 10 the metrics are the system's, at the system's DPI.
    metrics = NONCLIENTMETRICSW{sizeof(metrics)};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const int systemDpi = SystemDpi();
    if (systemDpi != dpi) {
        for (LOGFONTW* font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont,
                               &metrics.lfStatusFont, &metrics.lfMessageFont})
            ScaleFont(*font, systemDpi, dpi);
    }
    return metrics;
}

void RemeasureMenu(HMENU menu) {
    const int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        if (info.fType & MFT_OWNERDRAW) {
            // Setting the type again drops the size the system keeps for the item.
            MENUITEMINFOW type{sizeof(type)};
            type.fMask = MIIM_FTYPE;
            type.fType = info.fType;
            SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &type);
        }
        if (info.hSubMenu) RemeasureMenu(info.hSubMenu);
    }
}

}  // namespace forms
