// Menus used from the keyboard and by assistive technology: owner-drawn items keep their
// captions, a typed character picks the item it starts (WM_MENUCHAR), and Shift+F10 or the
// Menu key opens a context menu at its control.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

#include "error_recorder.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/menu_painter.h"
#include "keyboard_keys.h"
#include "menu_popup.h"

namespace {

// A form with a menu bar and an owner-drawn context menu whose captions start alike, with
// Chinese captions, an & mnemonic and a disabled item; the context menu belongs to the picture.
class KeyboardForm : public forms::Form {
public:
    KeyboardForm()
        : forms::Form(L"Keyboard", 320, 240),
          painter(forms::MenuLook{}),
          bar(L"Bar", forms::Menu::Kind::Bar, Names()),
          popup(L"Popup", forms::Menu::Kind::Popup, Names()),
          picture(*this, L"Picture") {
        for (const wchar_t* caption : {L"File", L"Video", L"Video Formats", L"Audio", L"About"})
            Add(bar.Items(), caption);
        file = &bar.Items().Item(0);
        Add(*file, L"Start");
        for (const wchar_t* caption :
             {L"File", L"-", L"隐藏/显示", L"还原大小", L"鼠标穿透", L"Save &As", L"Video", L"Video Formats", L"Close"})
            Add(popup.Items(), caption);
        popup.Items().Item(0).Add(std::make_unique<forms::MenuItem>(L"PopupStart", L"Start"));
        popup.Items().Item(8).SetEnabled(false);  // "Close"
        SetMenuPainter(&painter);
        popup.SetOwnerDraw(true);
        bar.SetOwnerDraw(true);
        SetMainMenu(bar);
        AttachMenu(popup);
        picture.SetAlign(forms::Align::Client);
        picture.PopupMenu = &popup;
        SetKeyboardMenuControl(&picture);
    }

    forms::MenuPainter painter;
    forms::Menu bar;
    forms::Menu popup;
    forms::Control picture;
    forms::MenuItem* file = nullptr;

private:
    void Add(forms::MenuItem& parent, const wchar_t* caption) {
        parent.Add(std::make_unique<forms::MenuItem>(parent.Name() + L"_" + std::to_wstring(parent.Count()), caption));
    }
};

class MenuKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { form = forms::CreateForm<KeyboardForm>(); }
    ErrorRecorder recorder;
    forms::FormPtr<KeyboardForm> form;
};

std::wstring MenuString(HMENU menu, int position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return text;
}

TEST_F(MenuKeyboardTest, NativeEntriesGiveEveryCaptionOwnerDrawnOrNot) {
    struct Case {
        forms::Menu* Menu;
        forms::MenuItem* Parent;
        bool OwnerDrawn;
    };
    for (const Case& menu : {Case{&form->popup, &form->popup.Items(), true},
                             Case{&form->bar, &form->bar.Items(), false}, Case{&form->bar, form->file, true}}) {
        menu.Menu->Handle();
        menu.Parent->UpdateSubmenu();
        HMENU native = menu.Parent->SubmenuHandle();
        ASSERT_EQ(GetMenuItemCount(native), menu.Parent->Count());
        for (int position = 0; position < menu.Parent->Count(); ++position) {
            const forms::MenuItem& item = menu.Parent->Item(position);
            SCOPED_TRACE(Utf8(menu.Parent->Name() + L" > " + item.Caption()));
            MENUITEMINFOW info{sizeof(info)};
            info.fMask = MIIM_FTYPE;
            ASSERT_TRUE(GetMenuItemInfoW(native, static_cast<UINT>(position), TRUE, &info));
            EXPECT_EQ((info.fType & MFT_OWNERDRAW) != 0, menu.OwnerDrawn);
            if (item.IsSeparator()) {
                EXPECT_TRUE(info.fType & MFT_SEPARATOR);
                continue;
            }
            EXPECT_EQ(MenuString(native, position), item.Caption());
        }
    }
}

TEST_F(MenuKeyboardTest, ItemDataStartsWithTheCaptionForAssistiveTechnology) {
    forms::MenuItem& parent = form->popup.Items();
    form->popup.Handle();
    HMENU native = parent.SubmenuHandle();
    auto accessibleName = [&](int position) -> const MSAAMENUINFO* {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_DATA;
        GetMenuItemInfoW(native, static_cast<UINT>(position), TRUE, &info);
        return reinterpret_cast<const MSAAMENUINFO*>(info.dwItemData);
    };
    for (int position = 0; position < parent.Count(); ++position) {
        const forms::MenuItem& item = parent.Item(position);
        SCOPED_TRACE(Utf8(item.Caption()));
        const MSAAMENUINFO* name = accessibleName(position);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->dwMSAASignature, static_cast<DWORD>(MSAA_MENU_SIG));
        ASSERT_NE(name->pszWText, nullptr);
        EXPECT_EQ(std::wstring(name->pszWText), item.Caption());
        EXPECT_EQ(name->cchWText, item.Caption().size()) << "length without the terminating null";
    }

    // A caption changed at run time (a device's name) is read from its new text.
    forms::MenuItem& renamed = parent.Item(4);
    renamed.SetCaption(L"A camera with a much longer name than before");
    parent.UpdateSubmenu();
    EXPECT_EQ(std::wstring(accessibleName(4)->pszWText), renamed.Caption());
    EXPECT_EQ(accessibleName(4)->cchWText, renamed.Caption().size());
    EXPECT_EQ(MenuString(native, 4), renamed.Caption());
}

// Highlights the entry at position of a native menu (-1: none), as the open menu shows it.
void Highlight(HMENU menu, int position) {
    for (int index = 0; index < GetMenuItemCount(menu); ++index) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_STATE;
        GetMenuItemInfoW(menu, static_cast<UINT>(index), TRUE, &info);
        info.fState = index == position ? (info.fState | MFS_HILITE) : (info.fState & ~MFS_HILITE);
        SetMenuItemInfoW(menu, static_cast<UINT>(index), TRUE, &info);
    }
}

TEST_F(MenuKeyboardTest, TypedCharacterPicksTheItemItStarts) {
    struct Case {
        const char* What;
        bool MenuBar;
        wchar_t Typed;
        int Highlighted;  // -1: none
        int Position;
        WORD Answer;
    };
    const Case cases[] = {
        {"first letter, one item", false, L'f', -1, 0, MNC_EXECUTE},
        {"first letter in capitals", false, L'F', -1, 0, MNC_EXECUTE},
        {"& mnemonic", false, L'a', -1, 5, MNC_EXECUTE},
        {"Chinese first character", false, L'鼠', -1, 4, MNC_EXECUTE},
        {"Chinese first character after the separator", false, L'还', -1, 3, MNC_EXECUTE},
        {"no item starts with it", false, L'z', -1, 0, MNC_IGNORE},
        {"a character later in a caption", false, L'标', -1, 0, MNC_IGNORE},
        {"the separator's dash", false, L'-', -1, 0, MNC_IGNORE},
        {"several: the first", false, L'v', -1, 6, MNC_SELECT},
        {"several: the next after the highlighted one", false, L'v', 6, 7, MNC_SELECT},
        {"several: round again to the first", false, L'V', 7, 6, MNC_SELECT},
        {"several: from a highlighted item before them", false, L'v', 2, 6, MNC_SELECT},
        {"a disabled item alone is selected, not run", false, L'c', -1, 8, MNC_SELECT},
        {"menu bar: one item", true, L'f', 0, 0, MNC_EXECUTE},
        {"menu bar: several", true, L'v', 0, 1, MNC_SELECT},
        {"menu bar: several, the next", true, L'a', 3, 4, MNC_SELECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        HMENU menu = c.MenuBar ? form->bar.Handle() : form->popup.Handle();
        Highlight(menu, c.Highlighted);
        const WORD flags = c.MenuBar ? 0 : MF_POPUP;
        const LRESULT answer =
            SendMessageW(form->Handle(), WM_MENUCHAR, MAKEWPARAM(c.Typed, flags), reinterpret_cast<LPARAM>(menu));
        EXPECT_EQ(HIWORD(answer), c.Answer);
        if (c.Answer != MNC_IGNORE) {
            EXPECT_EQ(LOWORD(answer), c.Position);
        }
        Highlight(menu, -1);
    }
}

TEST_F(MenuKeyboardTest, TypedCharacterInAnotherProgramsMenuIsLeftToTheSystem) {
    HMENU foreign = CreatePopupMenu();
    AppendMenuW(foreign, MF_STRING, 1, L"File");
    EXPECT_EQ(SendMessageW(form->Handle(), WM_MENUCHAR, MAKEWPARAM(L'f', MF_POPUP), reinterpret_cast<LPARAM>(foreign)),
              0);
    DestroyMenu(foreign);
}

POINT ScreenCorner(HWND window) {
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    return corner;
}

// The menu that opened, where, and which.
struct Opened {
    bool Seen = false;
    RECT Rect{};
    HMENU Menu = nullptr;
};

enum class Key { ShiftF10, MenuKey };

// The keyboard's request for a context menu given to window, which has the focus.
Opened KeyboardContextMenu(HWND window, Key key = Key::ShiftF10) {
    Opened opened;
    opened.Seen = WhileMenuIsOpen(
        [&] {
            if (key == Key::ShiftF10)
                PressShiftF10(window);
            else
                ReleaseMenuKey(window);
        },
        [&](HWND menuWindow) {
            GetWindowRect(menuWindow, &opened.Rect);
            opened.Menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        });
    return opened;
}

TEST_F(MenuKeyboardTest, KeyboardRequestOpensThePicturesMenuAtItsCornerWhicheverWindowHasTheFocus) {
    form->Show();
    SetWindowPos(form->Handle(), nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A window inside the picture, as a video renderer's window is: its default handling
    // passes Shift+F10's request on to its parent.
    HWND inside = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, form->picture.Handle(),
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(inside, nullptr);
    const POINT corner = ScreenCorner(form->picture.Handle());
    struct Case {
        const char* What;
        HWND Focus;
        Key Pressed;
    };
    const Case cases[] = {
        {"Shift+F10 on the form", form->Handle(), Key::ShiftF10},
        {"Shift+F10 on the picture", form->picture.Handle(), Key::ShiftF10},
        {"Shift+F10 on a window inside the picture", inside, Key::ShiftF10},
        {"Menu key on the form", form->Handle(), Key::MenuKey},
        {"Menu key on the picture", form->picture.Handle(), Key::MenuKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Opened opened = KeyboardContextMenu(c.Focus, c.Pressed);
        ASSERT_TRUE(opened.Seen) << "a menu opened";
        EXPECT_EQ(opened.Menu, form->popup.Handle());
        EXPECT_EQ(opened.Rect.left, corner.x);
        EXPECT_EQ(opened.Rect.top, corner.y);
    }
    DestroyWindow(inside);
}

TEST_F(MenuKeyboardTest, KeyboardMenuOfAPictureOffTheScreenOpensOnTheScreen) {
    form->Show();
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // The picture's corner beyond the left and top edges, beyond the right and bottom ones
    // (the window just in sight), and on the screen near its bottom right corner. (A window
    // wholly off the screen gets no menu under Wine at all.)
    const POINT places[] = {
        {work.left - 150, work.top - 120}, {work.right - 2, work.bottom - 2}, {work.right - 60, work.bottom - 60}};
    for (const POINT& place : places) {
        SCOPED_TRACE(testing::Message() << "window at " << place.x << "," << place.y);
        SetWindowPos(form->Handle(), nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        const POINT corner = ScreenCorner(form->picture.Handle());
        const Opened opened = KeyboardContextMenu(form->picture.Handle());
        ASSERT_TRUE(opened.Seen);
        EXPECT_GE(opened.Rect.left, work.left);
        EXPECT_GE(opened.Rect.top, work.top);
        EXPECT_LE(opened.Rect.right, work.right);
        EXPECT_LE(opened.Rect.bottom, work.bottom);
        if (corner.x < work.left) {
            EXPECT_EQ(opened.Rect.left, work.left) << "at the edge nearest the picture";
            EXPECT_EQ(opened.Rect.top, work.top);
        }
    }
}

}  // namespace
