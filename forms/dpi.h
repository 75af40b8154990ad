#pragma once
// The DPI a window is drawn at and sizes designed at 96 DPI brought to it. The program declares
// itself per-monitor DPI aware, so Windows no longer stretches its windows: every size in
// pixels (fonts, menu items, the window's own) is scaled here to the monitor's DPI.
#include <windows.h>

namespace forms {

// The resolution the program's sizes are designed at: 100 %.
inline constexpr int kDesignDpi = 96;

// The DPI of the monitor the window is on (GetDpiForWindow, looked up in user32 where it
// exists); else the screen's (GetDeviceCaps LOGPIXELSY), as on Windows 7.
int DpiOfWindow(HWND window);

// The system's DPI, that of the screen's device context (the one DPI of Windows 7).
int SystemDpi();

// A size in pixels at 96 DPI, at dpi: 640 at 144 DPI is 960.
inline int ScaleToDpi(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }

// The system's non-client metrics (the menu and status bar fonts among them) at dpi:
// SystemParametersInfoForDpi where user32 has it, else the system's scaled from its own DPI.
NONCLIENTMETRICSW NonClientMetricsForDpi(int dpi);

// Owner-drawn menu items keep the size they measured; after a change of DPI the items of the
// menu and of its submenus are made to measure themselves again when next shown.
void RemeasureMenu(HMENU menu);

}  // namespace forms
