// "形状" (shape): the window's outline. "矩形" (rectangle) leaves the window as it is; "圆角"
// (rounded) rounds its corners; "圆形" (circle) shows the largest circle that fits the picture.
//
// In the compact view only the picture shows, and the outline is the picture's: its rectangle
// with rounded corners, or the circle centred in it. In the standard view the caption, the menu
// bar and the status line belong to the window as much as the picture does, and a circle would
// cut them off (and the caption buttons with them): there both shapes round the whole window's
// outer corners, and the circle shows once the compact view is on.
//
// The outline is a window region, in coordinates of the window's own top left corner, so it
// stays right when the window is moved or given another parent (the desktop level); it is made
// again whenever the window's size, view or DPI changes. The window keeps its layered alpha and
// its click-through with a region.
#include "check_marks.h"
#include "main_form.h"

#include <algorithm>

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

// A radio choice: the check moves to the picked shape, then the window takes it.
void TMainForm::ShapeClick(forms::MenuItem& sender) {
    CheckOnly(*Shape1, sender);
    ApplyWindowShape();
}

void TMainForm::ApplyWindowShape() {
    // Setting a region moves the window's frame in the system's eyes; what that sends back here
    // is not an own change of size.
    if (applyingShape_ || !Handle()) return;
    applyingShape_ = true;
    const bool compact = N5->Tag() != 0;
    Region wanted;
    if (!ShapeRectangle1->Checked()) {
        RECT area{};
        if (compact) {
            area = RectInWindow(Handle(), VideoWindow.Handle());
        } else {
            GetWindowRect(Handle(), &area);
            OffsetRect(&area, -area.left, -area.top);
        }
        // An empty picture would leave nothing of the window to see or to click.
        if (!IsRectEmpty(&area)) {
            if (compact && ShapeCircle1->Checked())
                wanted.Handle = CircleRegion(area);
            else
                wanted.Handle = RoundedRegion(area, Scaled(kCornerRadius));
        }
    }
    // The same outline again is left alone: setting it would only redraw the window.
    if (!SameRegion(Handle(), wanted.Handle)) {
        // The system owns the region once it is set.
        if (SetWindowRgn(Handle(), wanted.Handle, TRUE)) wanted.Handle = nullptr;
    }
    applyingShape_ = false;
}

// The outline follows every change of the window's size (a resize, "还原大小", a new DPI),
// after the form has laid the picture out in it.
void TMainForm::WireWindowShape() {
    AddMessageHandler(WM_SIZE, [this](const forms::Message&) -> forms::MessageResult {
        ApplyWindowShape();
        return std::nullopt;
    });
}
