#include "window_shape.h"

#include <windows.h>

#include <algorithm>

#include "forms/control.h"
#include "forms/form.h"

namespace app {

namespace {

// The corner radius at 96 DPI.
constexpr int kCornerRadius = 24;

// A rectangle of child in the coordinates of window's top left corner.
RECT RectInWindow(HWND window, HWND child) {
    RECT outer{}, inner{};
    GetWindowRect(window, &outer);
    GetWindowRect(child, &inner);
    OffsetRect(&inner, -outer.left, -outer.top);
    return inner;
}

HRGN RoundedRegion(const RECT& area, int radius) {
    // The last two arguments are the corners' ellipse, twice the radius; the region leaves out
    // the right and bottom edges, as a rectangle's does.
    return CreateRoundRectRgn(area.left, area.top, area.right + 1, area.bottom + 1, 2 * radius, 2 * radius);
}

HRGN CircleRegion(const RECT& area) {
    const int side = std::min(area.right - area.left, area.bottom - area.top);
    const int left = area.left + (area.right - area.left - side) / 2;
    const int top = area.top + (area.bottom - area.top - side) / 2;
    return CreateEllipticRgn(left, top, left + side + 1, top + side + 1);
}

// Owns a region until it is handed over to the system.
struct Region {
    HRGN Handle = nullptr;
    ~Region() {
        if (Handle) DeleteObject(Handle);
    }
};

bool SameRegion(HWND window, HRGN wanted) {
    Region current{CreateRectRgn(0, 0, 0, 0)};
    const int kind = GetWindowRgn(window, current.Handle);
    if (kind == ERROR) return wanted == nullptr;  // no region now
    return wanted && EqualRgn(current.Handle, wanted);
}

}  // namespace

WindowShape::WindowShape(forms::Form& form, const forms::Control& picture) : form_(form), picture_(picture) {
    form.AddMessageHandler(WM_SIZE, [this](const forms::Message&) -> forms::MessageResult {
        Apply();
        return std::nullopt;
    });
}

void WindowShape::Set(Outline outline) {
    outline_ = outline;
    Apply();
}

void WindowShape::SetCompactView(bool compact) {
    compactView_ = compact;
    Apply();
}

void WindowShape::Apply() {
    const HWND window = form_.Handle();
    // Setting a region moves the window's frame in the system's eyes; what that sends back here
    // is not an own change of size.
    if (applying_ || !window) return;
    applying_ = true;
    Region wanted;
    if (outline_ != Outline::Rectangle) {
        RECT area{};
        if (compactView_) {
            area = RectInWindow(window, picture_.Handle());
        } else {
            GetWindowRect(window, &area);
            OffsetRect(&area, -area.left, -area.top);
        }
        // An empty picture would leave nothing of the window to see or to click.
        if (!IsRectEmpty(&area)) {
            if (compactView_ && outline_ == Outline::Circle)
                wanted.Handle = CircleRegion(area);
            else
                wanted.Handle = RoundedRegion(area, form_.Scaled(kCornerRadius));
        }
    }
    // The same outline again is left alone: setting it would only redraw the window.
    if (!SameRegion(window, wanted.Handle)) {
        // The system owns the region once it is set.
        if (SetWindowRgn(window, wanted.Handle, TRUE)) wanted.Handle = nullptr;
    }
    applying_ = false;
}

}  // namespace app
