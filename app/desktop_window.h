#pragma once
// The shell's desktop window, which holds the desktop's icons: the parent of the main window at
// the desktop level, in another process. A child's position is relative to its parent's client
// area, and the desktop window covers every monitor, so its origin is negative where a monitor
// lies left of or above the primary one.
#include <windows.h>

namespace app {

// The window of class "Progman" titled "Program Manager"; null where there is none.
HWND FindDesktopWindow();

// The window's place on the screen, whatever its parent.
RECT PlaceOnScreen(HWND window);

// Gives window a new parent (null: a top-level window again; a window already there keeps its
// parent) and leaves it at screenPlace's top left corner on the screen, converted into the
// parent's client coordinates.
void SetParentKeepingPlace(HWND window, HWND parent, const RECT& screenPlace);

// A top-level window of that class and title, or else one that is a descendant of the desktop
// window (a window put on the desktop); null when there is neither.
HWND FindTopLevelOrOnDesktop(const wchar_t* className, const wchar_t* title);

// Lets a registered message through to window from processes of lower integrity (a program run
// as administrator gets the shell's "TaskbarCreated" and a normal copy's request that way).
void AllowMessageFromLowerIntegrity(HWND window, UINT message);

}  // namespace app
