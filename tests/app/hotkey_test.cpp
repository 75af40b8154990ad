// Ctrl+Alt+F12, the way back from click-through, on a real window: pressed (as input from the
// keyboard, through the system's hot-key handling), taken by another program first, and given
// back when the window goes.
#include <gtest/gtest.h>

#include "main_form_fixture.h"
#include "message_pump.h"
#include "time_factor.h"

using namespace app;

namespace {

bool ClickThrough(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; }

// Ctrl+Alt+F12 pressed and released as from the keyboard; the message it brings handled. The
// input reaches the thread's queue through the system when it gets to it (later on a loaded
// machine): messages are handled until the hot key's has been, within a limit.
void PressHotKey() {
    INPUT keys[6]{};
    const WORD order[] = {VK_CONTROL, VK_MENU, VK_F12};
    for (int i = 0; i < 3; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[5 - i].type = INPUT_KEYBOARD;
        keys[5 - i].ki.wVk = order[i];
        keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
    const ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(2000);
    bool handled = false;
    while (!handled && GetTickCount64() < limit) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            handled |= message.message == WM_HOTKEY;
        }
        if (!handled) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // What the hot key's handling posted on its way is handled too.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    EXPECT_TRUE(handled) << "no WM_HOTKEY came for Ctrl+Alt+F12";
}

TEST_F(MainFormTest, TheHotKeyTurnsClickThroughOffBringingTheWindowBackAndOnAgain) {
    ASSERT_EQ(form->N8->ShortCutText(), L"Ctrl+Alt+F12")
        << "shown at the right of 鼠标穿透 (or another program, a Tolvi left running, holds the keys)";
    EXPECT_EQ(form->N8->Caption(), L"鼠标穿透");
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, VK_F12)) << "the program holds the keys";

    form->N8->Click();  // click-through on, then the window hidden
    form->N3->Click();
    ASSERT_TRUE(ClickThrough(form->Handle()));
    ASSERT_FALSE(form->Visible());
    // Hiding moves the activation and the display's focus to another window, whose process
    // then reads the keys' state afresh from the display, which knows nothing of keys sent
    // as input: the keys are pressed once the activation has left the hidden window, so a
    // Ctrl or Alt is not taken back between the press and F12.
    ASSERT_TRUE(
        tolvi::test::PumpUntil([&] { return GetForegroundWindow() != form->Handle(); }, tolvi::test::ScaledLimit(2000)))
        << "the activation stayed on the hidden window";
    PressHotKey();
    EXPECT_FALSE(ClickThrough(form->Handle())) << "the first press turns click-through off";
    EXPECT_FALSE(form->N8->Checked()) << "and the check follows";
    EXPECT_TRUE(form->Visible()) << "the window shown again";
    EXPECT_EQ(GetForegroundWindow(), form->Handle()) << "and in front";
    EXPECT_TRUE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);

    PressHotKey();
    EXPECT_TRUE(ClickThrough(form->Handle())) << "the second press turns it on again";
    EXPECT_TRUE(form->N8->Checked());
    PressHotKey();
    EXPECT_FALSE(ClickThrough(form->Handle()));
    EXPECT_FALSE(form->N8->Checked());
}

TEST_F(MainFormTest, KeysHeldByAnotherProgramLeaveTheItemWithoutShortcutAndNoErrorBox) {
    form.reset();
    DrainQuit();
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, VK_F12))
        << "the window gives the keys back when it goes";
    form = forms::CreateMainForm<TMainForm>();
    EXPECT_EQ(form->N8->ShortCutText(), L"") << "no shortcut shown for keys the program does not hold";
    form->N8->Click();
    EXPECT_TRUE(ClickThrough(form->Handle())) << "鼠标穿透 works all the same";
    PressHotKey();
    EXPECT_TRUE(ClickThrough(form->Handle())) << "the keys are the other program's";
    form->N8->Click();
    // Destroying a window that holds no keys leaves the other program's alone.
    form.reset();
    DrainQuit();
    EXPECT_FALSE(RegisterHotKey(nullptr, 8, MOD_CONTROL | MOD_ALT, VK_F12)) << "still the other program's";
    EXPECT_TRUE(UnregisterHotKey(nullptr, 7));

    // Made anew, the window registers again.
    form = forms::CreateMainForm<TMainForm>();
    EXPECT_EQ(form->N8->ShortCutText(), L"Ctrl+Alt+F12");
}

// The desktop's window goes and takes the main window along (the desktop level): the system
// destroys the window, and the window made anew holds the keys again.
TEST_F(MainFormTest, AWindowMadeAnewAfterTheDesktopWentHoldsTheKeysAgain) {
    WNDCLASSW progman{};
    progman.lpfnWndProc = DefWindowProcW;
    progman.hInstance = GetModuleHandleW(nullptr);
    progman.lpszClassName = L"Progman";
    RegisterClassW(&progman);
    const HWND desktop = CreateWindowExW(0, L"Progman", L"Program Manager", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024,
                                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(desktop, nullptr);
    form->N11->Click();
    ASSERT_EQ(GetAncestor(form->Handle(), GA_PARENT), desktop);
    DestroyWindow(desktop);
    ASSERT_TRUE(form->DesktopWatch.WindowLost());
    form.reset();
    EXPECT_TRUE(DrainQuit());

    form = forms::CreateMainForm<TMainForm>();
    EXPECT_EQ(form->N8->ShortCutText(), L"Ctrl+Alt+F12") << "the lost window's keys were given back";
    form->N8->Click();
    PressHotKey();
    EXPECT_FALSE(ClickThrough(form->Handle())) << "the keys reach the window made anew";
}

}  // namespace
