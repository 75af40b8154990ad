// The program as a real process: one copy at a time, no taskbar button, and its ways to end.
#include <gtest/gtest.h>

#include "process.h"

namespace {

constexpr wchar_t kTitle[] = L"Tolvi1.0";
constexpr DWORD kStartTimeout = 30000;

TEST(StartUp, ApplicationWindowOwnsTheMainWindowAndKeepsItOffTheTaskbar) {
    ChildProcess tolvi = ChildProcess::StartBeside(L"Tolvi.exe");
    ASSERT_TRUE(tolvi.Started());
    HWND main = WaitForVisibleWindow(tolvi.Id(), kTitle, kStartTimeout);
    ASSERT_NE(main, nullptr);

    HWND application = GetWindow(main, GW_OWNER);
    ASSERT_NE(application, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(application, title, 64);
    EXPECT_STREQ(title, kTitle);
    EXPECT_FALSE(IsWindowVisible(application));
    EXPECT_TRUE(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(WindowsTitled(tolvi.Id(), kTitle).size(), 2u) << "the application window and the main window";
}

TEST(StartUp, SecondCopyBringsBackTheRunningWindowAndEndsShowingNothing) {
    ChildProcess first = ChildProcess::StartBeside(L"Tolvi.exe");
    HWND main = WaitForVisibleWindow(first.Id(), kTitle, kStartTimeout);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 5000));

    ChildProcess second = ChildProcess::StartBeside(L"Tolvi.exe");
    ASSERT_TRUE(second.Started());
    DWORD exitCode = 1;
    ASSERT_TRUE(second.WaitForExit(kStartTimeout, exitCode)) << "the second copy ends by itself";
    EXPECT_EQ(exitCode, 0u);

    EXPECT_TRUE(IsWindowVisible(main)) << "the running copy showed its window";
    EXPECT_EQ(GetForegroundWindow(), main) << "and brought it to the front";
    EXPECT_EQ(WindowsTitled(first.Id(), kTitle).size(), 2u) << "the running copy's windows are unchanged";
}

TEST(StartUp, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    struct Way {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    // The close box and Alt+F4 arrive as the system command; the others as WM_CLOSE.
    const Way ways[] = {{"WM_CLOSE", WM_CLOSE, 0}, {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each start after a copy has ended runs normally.
        ChildProcess tolvi = ChildProcess::StartBeside(L"Tolvi.exe");
        HWND main = WaitForVisibleWindow(tolvi.Id(), kTitle, kStartTimeout);
        ASSERT_NE(main, nullptr);
        PostMessageW(main, way.message, way.wParam, 0);
        DWORD exitCode = 1;
        ASSERT_TRUE(tolvi.WaitForExit(kStartTimeout, exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
}

}  // namespace
