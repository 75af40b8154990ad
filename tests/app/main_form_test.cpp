// TMainForm in this process: its description (both menu trees, window settings) and its
// window handlers, on a machine without capture devices.
#include <gtest/gtest.h>

#include <windowsx.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "device_set.h"
#include "keyboard_keys.h"
#include "main_form_description.h"
#include "main_form_fixture.h"
#include "menu_popup.h"
#include "startup.h"
#include "web_links.h"

using namespace app;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new tolvi::test::RestoreDefaultSet);

// The form as its description makes it, before its creation handler has run.
class MainFormDescription : public ::testing::Test {
protected:
    ErrorRecorder recorder;
    TMainForm described;
    TMainForm* form = &described;
};

// The handler an item's click runs: its own, or its command's.
const forms::MenuItem::ClickHandler& HandlerOf(const forms::MenuItem& item) {
    if (const forms::Command* command = forms::Command::Of(item)) return command->OnExecute;
    return item.OnClick;
}

// The handler an item is bound to: one of the form's, or one of a feature object's; none for
// null.
class ExpectedHandler {
public:
    ExpectedHandler(std::nullptr_t) {}
    template <class Owner>
    ExpectedHandler(void (Owner::*method)(forms::MenuItem&)) {
        using Click = std::conditional_t<std::is_same_v<Owner, TMainForm>, TMainForm::BoundClick, FeatureClick<Owner>>;
        if (method)
            runs_ = [method](const forms::MenuItem& item) {
                const auto* bound = HandlerOf(item).template target<Click>();
                return bound && bound->Method == method;
            };
    }
    explicit operator bool() const { return static_cast<bool>(runs_); }
    bool RunBy(const forms::MenuItem& item) const { return runs_(item); }

private:
    std::function<bool(const forms::MenuItem&)> runs_;
};

struct ExpectedItem {
    const wchar_t* Name;
    const wchar_t* Parent;
    const wchar_t* Caption;
    bool Enabled;
    bool Checked;
    int Tag;
    ExpectedHandler OnClick;
};

constexpr bool On = true, Off = false;

// The items of a menu: its File item, the File submenu's rows as the description gives them to
// that menu (0: the menu bar, 1: the context menu), then the menu's own items.
std::vector<ExpectedItem> WithFileMenu(int menu, const std::vector<ExpectedItem>& own) {
    const wchar_t* file = menu == 0 ? L"File1" : L"File2";
    std::vector<ExpectedItem> items{{file, nullptr, L"File", On, Off, 0, nullptr}};
    for (const FileMenuRow& row : FileMenuRows()) {
        const bool enabled =
            row.InitialState != ItemState::Disabled && !(menu == 0 && row.InitialState == ItemState::DisabledInMenuBar);
        items.push_back({row.Name(menu), row.Parent(menu), row.Caption, enabled, row.InitialState == ItemState::Checked,
                         row.Tag, row.OnClick});
    }
    items.insert(items.end(), own.begin(), own.end());
    return items;
}

void ExpectMenu(forms::MenuItem& root, const std::vector<ExpectedItem>& expected) {
    // Walk the tree depth first, which is the order of the tables.
    std::vector<forms::MenuItem*> items;
    auto walk = [&](auto& self, forms::MenuItem& item) -> void {
        for (int i = 0; i < item.Count(); ++i) {
            items.push_back(&item.Item(i));
            self(self, item.Item(i));
        }
    };
    walk(walk, root);
    ASSERT_EQ(items.size(), expected.size()) << "items of " << std::string(root.Name().begin(), root.Name().end());
    for (size_t i = 0; i < items.size(); ++i) {
        const forms::MenuItem& item = *items[i];
        const ExpectedItem& want = expected[i];
        SCOPED_TRACE(Utf8(want.Name));
        EXPECT_EQ(item.Name(), want.Name);
        EXPECT_EQ(item.Parent()->Name(), want.Parent ? want.Parent : root.Name());
        EXPECT_EQ(item.Caption(), want.Caption);
        EXPECT_EQ(item.Enabled(), want.Enabled);
        EXPECT_EQ(item.Checked(), want.Checked);
        EXPECT_EQ(item.Tag(), want.Tag);
        if (!want.OnClick) {
            EXPECT_FALSE(item.OnClick) << "no handler";
        } else {
            EXPECT_TRUE(want.OnClick.RunBy(item)) << "bound to another handler";
        }
    }
}

TEST_F(MainFormDescription, MenuBarMatchesTheFormDescription) {
    using F = TMainForm;
    ExpectMenu(
        form->MainMenu1.Items(),
        WithFileMenu(0, {
                            {L"Video1", nullptr, L"Video", On, Off, 0, nullptr},
                            {L"N18", L"Video1", L"-", On, Off, 0, nullptr},
                            {L"VideoProperties1", L"Video1", L"Properties...", Off, Off, 0, &F::VideoProperties1Click},
                            {L"VideoFormats1", nullptr, L"Video Formats", On, Off, 0, nullptr},
                            {L"Audio1", nullptr, L"Audio", On, Off, 0, &F::Audio1Click},
                            {L"N19", L"Audio1", L"-", On, Off, 0, nullptr},
                            {L"AudioProperties1", L"Audio1", L"Properties...", Off, Off, 0, &F::AudioProperties1Click},
                            {L"AudioFormats1", nullptr, L"Audio Formats", On, Off, 0, nullptr},
                            {L"AudioInputLines1", nullptr, L"Audio InputLines", On, Off, 0, nullptr},
                            {L"About1", nullptr, L"About", On, Off, 0, nullptr},
                            {L"LinkItem1", L"About1",
                             L"https://learn.microsoft.com/en-us/windows/win32/directshow/video-capture", On, Off, 0,
                             &F::LinkItem1Click},
                            {L"LinkItem2", L"About1",
                             L"https://support.microsoft.com/en-us/windows/"
                             L"manage-app-permissions-for-your-camera-in-windows-87ebc757-1f87-7bbf-84b5-0686afb6ca6b",
                             On, Off, 0, &F::LinkItem2Click},
                            {L"LinkItem3", L"About1",
                             L"https://support.microsoft.com/en-us/windows/"
                             L"camera-doesn-t-work-in-windows-32adb016-b29c-a928-0073-53d31da0dad5",
                             On, Off, 0, &F::LinkItem3Click},
                        }));
}

TEST_F(MainFormDescription, ContextMenuMatchesTheFormDescription) {
    using F = TMainForm;
    using O = PictureOrientation;
    ExpectMenu(form->PopupMenu1.Items(),
               WithFileMenu(1, {
                                   {L"N16", nullptr, L"-", On, Off, 0, nullptr},
                                   {L"N3", nullptr, L"隐藏/显示", On, Off, 0, &F::N3Click},
                                   {L"N15", nullptr, L"简单/标准界面", On, Off, 0, &F::N15Click},
                                   {L"N4", nullptr, L"还原大小", On, Off, 0, &F::N4Click},
                                   {L"N5", nullptr, L"-", On, Off, 0, nullptr},
                                   {L"N8", nullptr, L"鼠标穿透", On, Off, 0, &F::N8Click},
                                   {L"N9", nullptr, L"窗口位置", On, Off, 0, nullptr},
                                   {L"N11", L"N9", L"桌面", On, Off, 0, &F::N11Click},
                                   {L"N12", L"N9", L"标准", On, On, 0, &F::N12Click},
                                   {L"N13", L"N9", L"前端", On, Off, 0, &F::N13Click},
                                   {L"N10", nullptr, L"-", On, Off, 0, nullptr},
                                   {L"N2", nullptr, L"透明度", On, Off, 0, nullptr},
                                   {L"N1001", L"N2", L"95%", On, Off, 95, &F::TransparentClick},
                                   {L"N901", L"N2", L"90%", On, Off, 90, &F::TransparentClick},
                                   {L"N801", L"N2", L"80%", On, Off, 80, &F::TransparentClick},
                                   {L"N601", L"N2", L"60%", On, Off, 60, &F::TransparentClick},
                                   {L"N401", L"N2", L"40%", On, Off, 40, &F::TransparentClick},
                                   {L"N14", L"N2", L"20%", On, Off, 20, &F::TransparentClick},
                                   {L"N01", L"N2", L"0%", On, On, 0, &F::TransparentClick},
                                   {L"Mirror1", nullptr, L"镜像", On, Off, 0, &F::Mirror1Click},
                                   {L"Rotation1", nullptr, L"旋转", On, Off, 0, nullptr},
                                   {L"Rotation0", L"Rotation1", L"0°", On, On, 0, &O::RotationClick},
                                   {L"Rotation90", L"Rotation1", L"90°", On, Off, 90, &O::RotationClick},
                                   {L"Rotation180", L"Rotation1", L"180°", On, Off, 180, &O::RotationClick},
                                   {L"Rotation270", L"Rotation1", L"270°", On, Off, 270, &O::RotationClick},
                                   {L"FlipVertical1", nullptr, L"上下翻转", On, Off, 0, &O::FlipVertical1Click},
                                   {L"Shape1", nullptr, L"形状", On, Off, 0, nullptr},
                                   {L"ShapeRectangle1", L"Shape1", L"矩形", On, On, 0, &F::ShapeClick},
                                   {L"ShapeRounded1", L"Shape1", L"圆角", On, Off, 0, &F::ShapeClick},
                                   {L"ShapeCircle1", L"Shape1", L"圆形", On, Off, 0, &F::ShapeClick},
                                   {L"N1", nullptr, L"-", On, Off, 0, nullptr},
                                   {L"N6", nullptr, L"关闭", On, Off, 0, &F::N6Click},
                               }));
}

// Each File row's two items run one command, whose state both show.
TEST_F(MainFormDescription, BothFileMenusRunOneCommandPerRow) {
    for (const FileMenuRow& row : FileMenuRows()) {
        if (!row.Command) continue;
        SCOPED_TRACE(Utf8(row.Caption));
        forms::Command& command = described.Commands.*row.Command;
        forms::MenuItem& bar = *(described.*row.BarField);
        forms::MenuItem& context = *(described.*row.ContextField);
        EXPECT_EQ(forms::Command::Of(bar), &command);
        EXPECT_EQ(forms::Command::Of(context), &command);
        const bool enabled = command.Enabled();
        command.SetEnabled(!enabled);
        EXPECT_EQ(bar.Enabled(), !enabled);
        EXPECT_EQ(context.Enabled(), !enabled);
        command.SetEnabled(enabled);
    }
}

TEST_F(MainFormTest, MenusAreOwnerDrawnInAFontWithTheChineseGlyphsAndTheBarIsShown) {
    EXPECT_TRUE(form->PopupMenu1.OwnerDraw());
    EXPECT_EQ(GetMenu(form->Handle()), form->MainMenu1.Handle());
    EXPECT_EQ(form->XPMenu1.Look().IconWidth, 24);
    // The captions are Chinese: the font the items are drawn in must have their glyphs.
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, form->XPMenu1.Font());
    WORD glyphs[2] = {};
    const DWORD converted = GetGlyphIndicesW(screen, L"关闭", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(converted, 2u);
    EXPECT_NE(glyphs[0], 0xFFFF) << "关";
    EXPECT_NE(glyphs[1], 0xFFFF) << "闭";
}

TEST_F(MainFormTest, WindowOpensCentredOpaqueAndLayeredWithTheDescribedClientArea) {
    HWND window = form->Handle();
    EXPECT_TRUE(IsWindowVisible(window));
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Tolvi1.0");
    EXPECT_EQ(form->ClientWidth(), 640);
    EXPECT_EQ(form->ClientHeight(), 500);
    EXPECT_EQ(GetWindow(window, GW_OWNER), forms::Application::Instance().Handle());

    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2));
    EXPECT_EQ(outer.top, std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2));

    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
}

TEST_F(MainFormTest, PictureIsBlackAndFillsTheAreaAboveTheStatusBar) {
    RECT picture{}, status{};
    GetWindowRect(form->VideoWindow.Handle(), &picture);
    GetWindowRect(form->StatusBar.Handle(), &status);
    EXPECT_EQ(picture.bottom, status.top);
    EXPECT_EQ(picture.right - picture.left, 640);
    EXPECT_EQ((picture.bottom - picture.top) + (status.bottom - status.top), 500);
    EXPECT_EQ(form->VideoWindow.Color(), RGB(0, 0, 0));
    EXPECT_EQ(form->VideoWindow.PopupMenu, &form->PopupMenu1);
}

TEST_F(MainFormTest, CloseEndsTheMessageLoop) {
    form->N6->Click();
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(DrainQuit()) << "closing the main window ends the message loop";
}

TEST_F(MainFormTest, SecondCopysRequestShowsTheHiddenWindowInFront) {
    const UINT activate = RegisterWindowMessageW(L"UM_ACTIVEATE");
    ASSERT_EQ(ActivateMessage(), activate);
    form->Hide();
    SendMessageW(form->Handle(), activate, 0, 0);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(GetForegroundWindow(), form->Handle());
}

// The picture's right click (its button going up) and the keyboard's context-menu key.
TEST_F(MainFormTest, ContextMenuOpensAtThePointerOnTheVideoWindowOrAtItsCornerFromTheKeyboard) {
    HWND window = form->Handle();
    HWND picture = form->VideoWindow.Handle();
    POINT corner{0, 0};
    ClientToScreen(picture, &corner);
    struct Way {
        const char* Name;
        POINT Expected;  // {-1, -1}: the picture's corner; else the pointer's offset in it
        std::function<void()> Open;
    };
    const Way ways[] = {
        {"right click",
         {30, 40},
         [&] {
             SendMessageW(picture, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
             SendMessageW(picture, WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
         }},
        // Windows gives both coordinates as -1; as an LPARAM that is 0xFFFFFFFF, not -1.
        {"keyboard",
         {-1, -1},
         [&] { SendMessageW(picture, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(picture), MAKELPARAM(-1, -1)); }},
        // The window itself has the focus, in both views: Shift+F10 (its default handling asks
        // it for a context menu) and the Menu key's release.
        {"Shift+F10 on the window", {-1, -1}, [&] { PressShiftF10(window); }},
        {"Menu key on the window", {-1, -1}, [&] { ReleaseMenuKey(window); }},
        // The renderer's window passes its keys to the picture.
        {"Menu key in the picture", {-1, -1}, [&] { ReleaseMenuKey(picture); }},
    };
    for (const bool compact : {false, true}) {
        if (compact) {
            form->N15->Click();
            corner = {0, 0};
            ClientToScreen(picture, &corner);
        }
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << way.Name << (compact ? " (compact view)" : ""));
            RECT menu{};
            HMENU opened = nullptr;
            ASSERT_TRUE(WhileMenuIsOpen(way.Open, [&](HWND menuWindow) {
                GetWindowRect(menuWindow, &menu);
                opened = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
            })) << "the context menu opened";
            EXPECT_EQ(opened, form->PopupMenu1.Handle());
            const POINT expected =
                way.Expected.x == -1 ? corner : POINT{corner.x + way.Expected.x, corner.y + way.Expected.y};
            EXPECT_EQ(menu.left, expected.x);
            EXPECT_EQ(menu.top, expected.y);
        }
    }
}

// Before its creation handler the window is hidden, whatever the memory it is made in held:
// no member is read before it has its value, not even by the messages of the controls'
// creation.
TEST(MainFormConstruction, NoMessageOfTheControlsCreationActsOnAnUnsetMember) {
    ErrorRecorder recorder;
    std::vector<UINT> memory(sizeof(TMainForm) / sizeof(UINT) + 1, WM_PARENTNOTIFY);
    auto* form = new (memory.data()) TMainForm();
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    form->~TMainForm();
}

}  // namespace
