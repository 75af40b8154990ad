// The notification-area icon and showing and hiding the window: the icon's record, its
// callback messages, the minimise command, "隐藏/显示" (hide/show) and "还原大小" (restore size).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_form_fixture.h"
#include "time_factor.h"

using namespace app;

namespace {

// Removes the icon with its record; true when the shell had it.
bool DeleteIcon(NOTIFYICONDATAW record) { return Shell_NotifyIconW(NIM_DELETE, &record) != FALSE; }

// Handles what Windows has queued for a moment (showing, focus, painting), longer on a loaded
// machine: the display's events come when the display gets to them.
void Settle() {
    const ULONGLONG end = GetTickCount64() + tolvi::test::ScaledLimit(300);
    MSG message;
    while (GetTickCount64() < end) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(20);
    }
}

LRESULT SendTrayMessage(HWND window, UINT mouseMessage) {
    return SendMessageW(window, TrayIcon::kMessage, TrayIcon::kId, mouseMessage);
}

TEST_F(MainFormTest, IconIsAddedAtStartWithItsRecordAndAddedAgainWhenTheTaskbarIsMadeAnew) {
    const NOTIFYICONDATAW& record = form->Tray.Record();
    EXPECT_EQ(record.hWnd, form->Handle());
    EXPECT_EQ(record.uID, 100u);
    EXPECT_EQ(record.uCallbackMessage, 0x0401u);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_STREQ(record.szTip, L"Tolvi1.0");
    EXPECT_EQ(record.hIcon, reinterpret_cast<HICON>(GetClassLongPtrW(form->Handle(), GCLP_HICON)));

    EXPECT_TRUE(DeleteIcon(record)) << "the icon exists after start";
    EXPECT_FALSE(DeleteIcon(record)) << "and is gone once deleted";
    SendMessageW(form->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(DeleteIcon(record)) << "the icon is back after the taskbar was made anew";
}

TEST_F(MainFormTest, DestructionRemovesTheIcon) {
    const NOTIFYICONDATAW record = form->Tray.Record();
    form.reset();
    EXPECT_FALSE(DeleteIcon(record));
}

// The context menu on the screen while a modal menu loop runs: its rectangle is noted and the
// menu closed, from a timer that the loop itself dispatches (after five seconds at the latest).
RECT g_openedMenu;
int g_ticks;
void CALLBACK NoteAndCloseTheMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) GetWindowRect(menu, &g_openedMenu);
    if ((menu && IsWindowVisible(menu)) || ++g_ticks > 50) EndMenu();
}

TEST_F(MainFormTest, IconMessagesDoubleClickShowsRightButtonUpOpensTheMenuAtTheCursorTheRestNothing) {
    const HWND window = form->Handle();
    form->Hide();
    for (UINT mouseMessage : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_MBUTTONDBLCLK}) {
        EXPECT_EQ(SendTrayMessage(window, mouseMessage), 0);
        EXPECT_FALSE(IsWindowVisible(window)) << "mouse message " << mouseMessage;
    }

    SendTrayMessage(window, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(form->N3->Tag(), 0);

    const POINT cursor{300, 200};
    SetCursorPos(cursor.x, cursor.y);
    Settle();  // a person's right click comes after the window has shown and taken the focus
    g_openedMenu = {};
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &NoteAndCloseTheMenu);
    SendTrayMessage(window, WM_RBUTTONUP);  // returns once the menu is closed
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_openedMenu.left, cursor.x) << "the context menu opened at the cursor";
    EXPECT_EQ(g_openedMenu.top, cursor.y);
    EXPECT_GT(g_openedMenu.bottom - g_openedMenu.top, 100) << "the whole context menu";
}

TEST_F(MainFormTest, MinimiseHidesWithoutMinimisingOtherSystemCommandsPassOn) {
    const HWND window = form->Handle();
    // The low four bits of a system command are the system's own.
    for (WPARAM minimise : {WPARAM{SC_MINIMIZE}, WPARAM{SC_MINIMIZE | 2}}) {
        SendMessageW(window, WM_SYSCOMMAND, minimise, 0);
        EXPECT_FALSE(IsWindowVisible(window)) << minimise;
        EXPECT_FALSE(IsIconic(window));
        EXPECT_EQ(form->N3->Tag(), 0);

        SendTrayMessage(window, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_FALSE(IsIconic(window));
    }

    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(window)) << "the system's own handling";
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(window));
}

TEST_F(MainFormTest, HideShowFollowsItsTagWhateverElseShowedOrHidTheWindow) {
    enum class Step { N3, Minimise, DoubleClick, N4 };
    struct Expected {
        Step step;
        bool visible;
        int tag;
    };
    const struct {
        const char* name;
        std::vector<Expected> steps;
    } sequences[] = {
        {"hide, show", {{Step::N3, false, 1}, {Step::N3, true, 0}}},
        {"minimised first: the first pick hides the hidden window",
         {{Step::Minimise, false, 0}, {Step::N3, false, 1}, {Step::N3, true, 0}}},
        {"shown by the icon: the next pick only brings it to the front",
         {{Step::N3, false, 1}, {Step::DoubleClick, true, 1}, {Step::N3, true, 0}, {Step::N3, false, 1}}},
        {"shown by restore size", {{Step::N3, false, 1}, {Step::N4, true, 1}, {Step::N3, true, 0}}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        form->Show();
        form->N3->SetTag(0);
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Expected& expected = sequence.steps[i];
            switch (expected.step) {
                case Step::N3:
                    form->N3->Click();
                    break;
                case Step::Minimise:
                    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
                    break;
                case Step::DoubleClick:
                    SendTrayMessage(form->Handle(), WM_LBUTTONDBLCLK);
                    break;
                case Step::N4:
                    form->N4->Click();
                    break;
            }
            EXPECT_EQ(IsWindowVisible(form->Handle()) != FALSE, expected.visible) << "step " << i;
            EXPECT_EQ(form->N3->Tag(), expected.tag) << "step " << i;
        }
    }
}

TEST_F(MainFormTest, RestoreSizeShowsTheHiddenWindowAt640By500) {
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    form->Hide();
    form->N4->Click();
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->ClientWidth(), 640);
    EXPECT_EQ(form->ClientHeight(), 500);
}

}  // namespace
