#pragma once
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

namespace forms {
class Control;
class Form;
}  // namespace forms

namespace app {

class WindowShape {
public:
    enum class Outline { Rectangle, Rounded, Circle };

    // The outline of form, whose picture is the control picture. It follows every change of the
    // form's size (a resize, "还原大小", a new DPI), once the form has laid the picture out.
    WindowShape(forms::Form& form, const forms::Control& picture);
    WindowShape(const WindowShape&) = delete;
    WindowShape& operator=(const WindowShape&) = delete;

    Outline Current() const { return outline_; }
    // A shape picked: the window takes it.
    void Set(Outline outline);
    // The compact view turned on or off: the outline of the view now shown.
    void SetCompactView(bool compact);
    // Makes the outline again for the window's present size, view and DPI (after a change of
    // its parent, which may come with another size).
    void Apply();

private:
    forms::Form& form_;
    const forms::Control& picture_;
    Outline outline_ = Outline::Rectangle;
    bool compactView_ = false;
    bool applying_ = false;
};

}  // namespace app
