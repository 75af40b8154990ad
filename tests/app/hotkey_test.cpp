// The window's system-wide keys on a real window: Ctrl+Alt+F12, the way back from
// click-through, and Ctrl+Alt+F9 and F11, the recording's keys, pressed (as input from the
// keyboard, through the system's hot-key handling), taken by another program first, and given
// back when the window goes.
#include <gtest/gtest.h>

#include "forms/shell_api.h"
#include "hot_key_press.h"
#include "main_form_fixture.h"
#include "message_pump.h"
#include "recording_text.h"
#include "time_factor.h"

using namespace app;

namespace {

bool ClickThrough(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; }

void PressHotKey() { tolvi::test::PressHotKey(VK_F12); }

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

// The recording's keys, held by the window: F9 shown beside both recording commands' items and
// F11 beside Save Picture's. Without a camera nothing records, but a press asks for the
// recording its next Start makes: in the Videos folder (no recording was made yet), under the
// name the save dialog proposes for the time of the press.
TEST_F(MainFormTest, TheRecordingKeysAreShownBesideTheirItemsAndAskForAFileInTheVideosFolder) {
    for (forms::MenuItem* item :
         {form->StartCapture1, form->CaptureStop1, form->StartCaptureAvi1, form->StopCaptureAvi1})
        EXPECT_EQ(item->ShortCutText(), L"Ctrl+Alt+F9") << "beside " << Utf8(item->Caption());
    for (forms::MenuItem* item : {form->SavePicture1, form->SavePicture2})
        EXPECT_EQ(item->ShortCutText(), L"Ctrl+Alt+F11") << "beside Save Picture...";
    EXPECT_EQ(form->N8->ShortCutText(), L"Ctrl+Alt+F12");

    const SYSTEMTIME at{2026, 12, 4, 31, 23, 59, 58, 7};
    form->RecordingKeys.Clock = [at] { return at; };
    tolvi::test::PressHotKey(VK_F9);
    const std::wstring videos = forms::KnownFolderPath(FOLDERID_Videos);
    ASSERT_FALSE(videos.empty());
    EXPECT_EQ(form->Pipeline.Session().AskedFile(), videos + L"\\" + ProposedFileName(at) + L".avi");
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

// Ctrl+Alt+F9 and F11 held by another program before the window is made: shown nowhere, said
// nowhere, and nothing else changes: Ctrl+Alt+F12 is the window's, a press of F9 is the other
// program's, and the window's end leaves the other program's keys alone.
TEST_F(MainFormTest, RecordingKeysHeldByAnotherProgramAreShownNowhereAndCostNothingElse) {
    form.reset();
    DrainQuit();
    const HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(RegisterHotKey(other, 9, MOD_CONTROL | MOD_ALT, VK_F9));
    ASSERT_TRUE(RegisterHotKey(other, 11, MOD_CONTROL | MOD_ALT, VK_F11));
    form = forms::CreateMainForm<TMainForm>();
    for (forms::MenuItem* item : {form->StartCapture1, form->CaptureStop1, form->StartCaptureAvi1,
                                  form->StopCaptureAvi1, form->SavePicture1, form->SavePicture2})
        EXPECT_EQ(item->ShortCutText(), L"") << "no shortcut beside " << Utf8(item->Caption());
    EXPECT_EQ(form->N8->ShortCutText(), L"Ctrl+Alt+F12") << "the window's other key is its own";
    EXPECT_TRUE(recorder.TakeErrors().empty()) << "nothing said";

    tolvi::test::PressHotKey(VK_F9);
    EXPECT_TRUE(form->Pipeline.Session().AskedFile().empty()) << "the press was the other program's";
    form->N8->Click();
    PressHotKey();
    EXPECT_FALSE(ClickThrough(form->Handle())) << "Ctrl+Alt+F12 works all the same";

    form.reset();
    DrainQuit();
    EXPECT_FALSE(RegisterHotKey(nullptr, 12, MOD_CONTROL | MOD_ALT, VK_F9)) << "still the other program's";
    EXPECT_FALSE(RegisterHotKey(nullptr, 13, MOD_CONTROL | MOD_ALT, VK_F11)) << "still the other program's";
    DestroyWindow(other);
    form = forms::CreateMainForm<TMainForm>();
    EXPECT_EQ(form->StartCapture1->ShortCutText(), L"Ctrl+Alt+F9") << "given back, the keys are the window's again";
}

}  // namespace
