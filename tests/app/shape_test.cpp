// "形状" (shape) on a real window: the window region of each shape in both views, following the
// window's size, the view, the level and the DPI, with transparency and click-through kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "main_form_fixture.h"

using namespace app;

namespace {

std::string Text(const RECT& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

// The window's region as the system holds it, in coordinates of the window's top left corner;
// none when the window has no region (the whole window shows).
class WindowRegion {
public:
    explicit WindowRegion(HWND window) : region_(CreateRectRgn(0, 0, 0, 0)) {
        has_ = GetWindowRgn(window, region_) != ERROR;
        if (has_) GetRgnBox(region_, &box_);
    }
    ~WindowRegion() { DeleteObject(region_); }
    WindowRegion(const WindowRegion&) = delete;
    WindowRegion& operator=(const WindowRegion&) = delete;
    bool Exists() const { return has_; }
    const RECT& Box() const { return box_; }
    bool Holds(int x, int y) const { return has_ && PtInRegion(region_, x, y); }

private:
    HRGN region_;
    bool has_ = false;
    RECT box_{};
};

RECT WindowSize(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    OffsetRect(&rect, -rect.left, -rect.top);
    return rect;
}

// The picture's rectangle in coordinates of the window's top left corner.
RECT PictureInWindow(TMainForm& form) {
    RECT outer{}, picture{};
    GetWindowRect(form.Handle(), &outer);
    GetWindowRect(form.VideoWindow.Handle(), &picture);
    OffsetRect(&picture, -outer.left, -outer.top);
    return picture;
}

enum class Shape { Rectangle, Rounded, Circle };

forms::MenuItem& ItemOf(TMainForm& form, Shape shape) {
    return *(shape == Shape::Rectangle ? form.ShapeRectangle1
             : shape == Shape::Rounded ? form.ShapeRounded1
                                       : form.ShapeCircle1);
}

const char* NameOf(Shape shape) {
    return shape == Shape::Rectangle ? "rectangle" : shape == Shape::Rounded ? "rounded" : "circle";
}

// What the region must be for the window as it is now: none for the rectangle; in the standard
// view the whole window with its corners rounded for both other shapes; in the compact view the
// picture with rounded corners, or the largest circle centred in the picture. A radius is the
// corners' at the window's DPI.
void ExpectShape(TMainForm& form, Shape shape) {
    SCOPED_TRACE(std::string(NameOf(shape)) + (form.N5->Tag() ? " in the compact view" : " in the standard view"));
    EXPECT_TRUE(form.ShapeRectangle1->Checked() == (shape == Shape::Rectangle) &&
                form.ShapeRounded1->Checked() == (shape == Shape::Rounded) &&
                form.ShapeCircle1->Checked() == (shape == Shape::Circle))
        << "the check is on the picked shape alone";
    const WindowRegion region(form.Handle());
    if (shape == Shape::Rectangle) {
        EXPECT_FALSE(region.Exists()) << "no region: the whole window shows";
        return;
    }
    ASSERT_TRUE(region.Exists());
    const bool compact = form.N5->Tag() != 0;
    const RECT area = compact ? PictureInWindow(form) : WindowSize(form.Handle());
    const int width = area.right - area.left, height = area.bottom - area.top;
    const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    EXPECT_TRUE(region.Holds(centre.x, centre.y)) << "the middle shows";
    EXPECT_FALSE(region.Holds(area.left + 1, area.top + 1)) << "the top left corner is cut";
    EXPECT_FALSE(region.Holds(area.right - 2, area.bottom - 2)) << "the bottom right corner is cut";
    if (compact && shape == Shape::Circle) {
        const int side = std::min(width, height);
        const RECT square{centre.x - side / 2, centre.y - side / 2, centre.x - side / 2 + side,
                          centre.y - side / 2 + side};
        const RECT& box = region.Box();
        EXPECT_LE(std::abs(box.left - square.left) + std::abs(box.top - square.top) +
                      std::abs(box.right - square.right) + std::abs(box.bottom - square.bottom),
                  4)
            << "the circle's box " << Text(box) << ", the largest square centred in the picture " << Text(square);
        EXPECT_TRUE(region.Holds(centre.x - side / 2 + 3, centre.y)) << "the circle reaches the square's side";
        EXPECT_TRUE(region.Holds(centre.x, centre.y - side / 2 + 3)) << "the circle reaches the square's top";
        if (width > height + 8) {
            EXPECT_FALSE(region.Holds(area.left + 2, centre.y)) << "beside the circle is cut";
        }
        return;
    }
    EXPECT_TRUE(EqualRect(&region.Box(), &area))
        << "the region's box " << Text(region.Box()) << ", wanted " << Text(area);
    const int radius = form.Scaled(24);
    EXPECT_TRUE(region.Holds(centre.x, area.top + 1)) << "the top edge shows between the corners";
    EXPECT_TRUE(region.Holds(area.left + 1, centre.y)) << "the left edge shows between the corners";
    EXPECT_TRUE(region.Holds(area.left + radius, area.top + radius)) << "inside the corner's curve";
    EXPECT_FALSE(region.Holds(area.left + radius / 4, area.top + radius / 4)) << "outside the corner's curve";
}

void SetCompact(TMainForm& form, bool compact) {
    if ((form.N5->Tag() != 0) != compact) form.N15->Click();
}

TEST_F(MainFormTest, EachShapeInBothViewsGivesItsRegion) {
    ExpectShape(*form, Shape::Rectangle);  // at start
    const Shape order[] = {Shape::Circle,    Shape::Rounded, Shape::Rounded,
                           Shape::Rectangle, Shape::Circle,  Shape::Rectangle};
    for (const bool compact : {false, true}) {
        SetCompact(*form, compact);
        for (const Shape shape : order) {
            ItemOf(*form, shape).Click();
            ExpectShape(*form, shape);
        }
    }
}

TEST_F(MainFormTest, TheShapeFollowsResizesViewsAndRestoreSize) {
    form->ShapeCircle1->Click();
    ExpectShape(*form, Shape::Circle);
    SetCompact(*form, true);
    ExpectShape(*form, Shape::Circle);
    // A tall window: the circle is now as wide as the picture.
    RECT place{};
    GetWindowRect(form->Handle(), &place);
    SetWindowPos(form->Handle(), nullptr, 0, 0, 300, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectShape(*form, Shape::Circle);
    form->N4->Click();  // "还原大小" in the compact view
    ExpectShape(*form, Shape::Circle);
    SetCompact(*form, false);
    ExpectShape(*form, Shape::Circle);
    SetWindowPos(form->Handle(), nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectShape(*form, Shape::Circle);
    form->ShapeRounded1->Click();
    SetCompact(*form, true);
    SetWindowPos(form->Handle(), nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectShape(*form, Shape::Rounded);
    SetCompact(*form, false);
    ExpectShape(*form, Shape::Rounded);
}

TEST_F(MainFormTest, TheShapeStaysAtEveryLevelWithTransparencyAndClickThrough) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The desktop's icon window, as the shell makes it.
    WNDCLASSW progman{};
    progman.lpfnWndProc = DefWindowProcW;
    progman.hInstance = GetModuleHandleW(nullptr);
    progman.lpszClassName = L"Progman";
    RegisterClassW(&progman);
    const HWND desktop =
        CreateWindowExW(0, L"Progman", L"Program Manager", WS_POPUP | WS_VISIBLE, screen.left, screen.top, screen.right,
                        screen.bottom, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(desktop, nullptr);
    SetWindowPos(desktop, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    SetCompact(*form, true);
    form->ShapeCircle1->Click();
    form->N601->Click();  // 60 %
    form->N8->Click();    // click-through on
    struct Step {
        forms::MenuItem* TMainForm::*item;
        HWND parent;
    } steps[] = {{&TMainForm::N11, desktop},
                 {&TMainForm::N13, GetDesktopWindow()},
                 {&TMainForm::N11, desktop},
                 {&TMainForm::N12, GetDesktopWindow()}};
    for (const Step& step : steps) {
        (form.get()->*step.item)->Click();
        SCOPED_TRACE(Utf8((form.get()->*step.item)->Caption()));
        ASSERT_EQ(GetAncestor(form->Handle(), GA_PARENT), step.parent);
        ExpectShape(*form, Shape::Circle);
        const LONG exStyle = GetWindowLongW(form->Handle(), GWL_EXSTYLE);
        EXPECT_TRUE((exStyle & WS_EX_LAYERED) && (exStyle & WS_EX_TRANSPARENT)) << "layered and click-through";
        BYTE alpha = 0;
        GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, nullptr);
        EXPECT_EQ(alpha, 102);
    }
    form->N8->Click();
    form->N01->Click();
    ExpectShape(*form, Shape::Circle);
    DestroyWindow(desktop);
}

// The region is what the pointer meets: outside the circle the window beneath is found, inside
// the picture's middle the program's window (its picture).
TEST_F(MainFormTest, OutsideTheCircleThePointerFindsTheWindowBeneath) {
    SetCompact(*form, true);
    form->ShapeCircle1->Click();
    form->N13->Click();  // in front of the window beneath
    RECT outer{}, picture{};
    GetWindowRect(form->Handle(), &outer);
    GetWindowRect(form->VideoWindow.Handle(), &picture);
    WNDCLASSW beneathClass{};
    beneathClass.lpfnWndProc = DefWindowProcW;
    beneathClass.hInstance = GetModuleHandleW(nullptr);
    beneathClass.lpszClassName = L"TolviTestShapeBeneath";
    RegisterClassW(&beneathClass);
    const HWND beneath = CreateWindowExW(0, L"TolviTestShapeBeneath", L"beneath", WS_POPUP | WS_VISIBLE, outer.left,
                                         outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowPos(beneath, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const auto ours = [&](POINT point) {
        const HWND found = WindowFromPoint(point);
        return found == form->Handle() || IsChild(form->Handle(), found);
    };
    EXPECT_TRUE(ours({(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2}));
    EXPECT_EQ(WindowFromPoint({picture.left + 2, picture.top + 2}), beneath) << "the top left corner";
    EXPECT_EQ(WindowFromPoint({picture.right - 3, picture.bottom - 3}), beneath) << "the bottom right corner";
    form->ShapeRectangle1->Click();
    EXPECT_TRUE(ours({picture.left + 2, picture.top + 2})) << "the rectangle: the corner is ours again";
    DestroyWindow(beneath);
    form->N12->Click();
}

// A move to a monitor of twice the DPI: the corners' radius doubles with it.
TEST_F(MainFormTest, TheRoundedCornersScaleWithTheDpi) {
    form->ShapeRounded1->Click();
    ExpectShape(*form, Shape::Rounded);
    RECT place{};
    GetWindowRect(form->Handle(), &place);
    {
        const WindowRegion region(form->Handle());
        EXPECT_TRUE(region.Holds(10, 10)) << "inside the 24-pixel corner at 96 DPI";
    }
    RECT suggested{place.left, place.top, place.left + 2 * (place.right - place.left),
                   place.top + 2 * (place.bottom - place.top)};
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(form->Dpi(), 192);
    ExpectShape(*form, Shape::Rounded);
    const WindowRegion region(form->Handle());
    EXPECT_FALSE(region.Holds(10, 10)) << "outside the 48-pixel corner at 192 DPI";
}

}  // namespace
