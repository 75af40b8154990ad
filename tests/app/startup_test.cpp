// The program as a real process: one copy at a time, no taskbar button, and its ways to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>

#include "com_helpers.h"
#include "forms/form.h"
#include "process.h"
#include "tolvi_devices/registration.h"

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

// The save dialog's library, and the printing libraries it brings along, are loaded only when the
// dialog is first shown, and the sound services (the audio endpoints and the sound driver) only
// when the Audio menu is first opened: a start that only previews maps none of them.
TEST(StartUp, StartLoadsNoLibraryThatOnlyTheSaveDialogOrTheSoundDevicesNeed) {
    ChildProcess tolvi = ChildProcess::StartBeside(L"Tolvi.exe");
    ASSERT_TRUE(tolvi.Started());
    ASSERT_NE(WaitForVisibleWindow(tolvi.Id(), kTitle, kStartTimeout), nullptr);
    ASSERT_EQ(WaitForInputIdle(tolvi.Handle(), kStartTimeout), 0u) << "the start ended with the message loop waiting";

    const std::vector<std::wstring> modules = LoadedModules(tolvi.Id());
    const auto loaded = [&](const wchar_t* name) {
        return std::find(modules.begin(), modules.end(), name) != modules.end();
    };
    ASSERT_TRUE(loaded(L"user32.dll")) << "the process's modules were read (" << modules.size() << " listed)";
    for (const wchar_t* name : {L"comdlg32.dll", L"winspool.drv", L"mmdevapi.dll"}) EXPECT_FALSE(loaded(name)) << name;
}

// The moments a started copy marked in its timeline file (TOLVI_TIMELINE), in their order.
std::vector<std::string> MomentsIn(const std::wstring& file) {
    std::vector<std::string> moments;
    std::ifstream in(file.c_str());
    for (std::string line; std::getline(in, line);) moments.push_back(line.substr(0, line.rfind(' ')));
    return moments;
}

// The first camera is previewed at the start: its pick builds the graph that Start then builds
// the preview in, once; the graph is not released and made again in between.
TEST(StartUp, FirstCameraIsPreviewedInTheGraphItsPickBuilt) {
    {
        tolvi::test::ComScope com;
        ASSERT_EQ(tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule()), S_OK);
    }
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring timeline = std::wstring(folder) + L"tolvi-startup-timeline.txt";
    DeleteFileW(timeline.c_str());
    SetEnvironmentVariableW(L"TOLVI_TIMELINE", timeline.c_str());  // inherited by the copy started
    ChildProcess tolvi = ChildProcess::StartBeside(L"Tolvi.exe");
    SetEnvironmentVariableW(L"TOLVI_TIMELINE", nullptr);
    ASSERT_TRUE(tolvi.Started());
    std::vector<std::string> moments;
    const bool ran = WaitUntil(
        [&] {
            moments = MomentsIn(timeline);
            return std::find(moments.begin(), moments.end(), "Run returned") != moments.end();
        },
        kStartTimeout);
    DeleteFileW(timeline.c_str());
    ASSERT_TRUE(ran) << "the start did not reach the preview's Run (" << moments.size() << " moments marked)";
    const auto run = std::find(moments.begin(), moments.end(), "Run returned");
    EXPECT_EQ(std::count(moments.begin(), run, "graph made"), 1) << "graphs made before the preview ran";
    EXPECT_LT(std::find(moments.begin(), run, "graph made"), std::find(moments.begin(), run, "camera picked"))
        << "the graph is made by the camera's pick";
}

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, decltype(&DestroyWindow)>;

// A second copy runs its own course: it must end by itself, with exit code 0.
void ExpectSecondCopyEnds() {
    ChildProcess second = ChildProcess::StartBeside(L"Tolvi.exe");
    ASSERT_TRUE(second.Started());
    DWORD exitCode = 1;
    ASSERT_TRUE(second.WaitForExit(kStartTimeout, exitCode)) << "the second copy ends by itself";
    EXPECT_EQ(exitCode, 0u);
}

// The running copy's error box bears the title too; here a window of this test stands for it,
// above the hidden main window and never answering (this thread waits for the second copy).
TEST(StartUp, SecondCopyBringsTheRunningWindowToTheFrontPastAnotherWindowOfTheTitle) {
    ChildProcess first = ChildProcess::StartBeside(L"Tolvi.exe");
    HWND main = WaitForVisibleWindow(first.Id(), kTitle, kStartTimeout);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 5000));
    UniqueWindow box(CreateWindowExW(0, L"#32770", kTitle, WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr),
                     &DestroyWindow);
    ASSERT_NE(box, nullptr);

    ExpectSecondCopyEnds();
    EXPECT_TRUE(IsWindowVisible(main)) << "the running copy showed its window";
    EXPECT_EQ(GetForegroundWindow(), main) << "and brought it to the front";
    EXPECT_EQ(WindowsTitled(first.Id(), kTitle).size(), 2u) << "the running copy's windows are unchanged";
}

// Handles this thread's messages until the process ends: its windows may be asked meanwhile.
bool WaitForExitAnswering(const ChildProcess& process, DWORD& exitCode) {
    return WaitUntil(
        [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            return process.WaitForExit(0, exitCode);
        },
        kStartTimeout);
}

// At the desktop level the main window is a child of the desktop's window, which this test plays
// (two monitors side by side, so its origin is negative): a second copy finds it there and shows
// it.
TEST(StartUp, SecondCopyShowsTheWindowThatIsOnTheDesktop) {
    ChildProcess first = ChildProcess::StartBeside(L"Tolvi.exe");
    HWND main = WaitForVisibleWindow(first.Id(), kTitle, kStartTimeout);
    ASSERT_NE(main, nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Progman";
    RegisterClassW(&windowClass);
    UniqueWindow desktop(CreateWindowExW(WS_EX_TOOLWINDOW, L"Progman", L"Program Manager", WS_POPUP | WS_VISIBLE, -1280,
                                         0, 2560, 1024, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr),
                         &DestroyWindow);
    ASSERT_NE(desktop, nullptr);
    SetParent(main, desktop.get());
    ShowWindow(main, SW_HIDE);
    ASSERT_EQ(GetAncestor(main, GA_PARENT), desktop.get());
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 5000));
    ASSERT_EQ(FindWindowW(forms::Form::WindowClassName(), kTitle), nullptr) << "no top-level main window";

    ChildProcess second = ChildProcess::StartBeside(L"Tolvi.exe");
    DWORD exitCode = 1;
    ASSERT_TRUE(WaitForExitAnswering(second, exitCode)) << "the second copy ends by itself";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(IsWindowVisible(main)) << "the running copy showed its window on the desktop";
    EXPECT_EQ(GetAncestor(main, GA_PARENT), desktop.get()) << "and left it at the desktop level";
    SetParent(main, nullptr);
}

TEST(StartUp, RequestToTheHiddenApplicationWindowShowsTheMainWindowInFront) {
    ChildProcess first = ChildProcess::StartBeside(L"Tolvi.exe");
    HWND main = WaitForVisibleWindow(first.Id(), kTitle, kStartTimeout);
    ASSERT_NE(main, nullptr);
    HWND application = GetWindow(main, GW_OWNER);
    ASSERT_NE(application, nullptr);
    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }, 5000));

    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutW(application, RegisterWindowMessageW(L"UM_ACTIVEATE"), 0, 0, SMTO_ABORTIFHUNG,
                                    kStartTimeout, &ignored));
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(GetForegroundWindow(), main);
}

// A running copy that no longer answers: this test holds the name and a window of the program's
// class with its title, and does not answer while it waits for the second copy.
TEST(StartUp, SecondCopyEndsWhenTheRunningCopyHangs) {
    UniqueHandle name(CreateMutexW(nullptr, FALSE, kTitle), &CloseHandle);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "no copy of Tolvi may run";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = forms::Form::WindowClassName();
    RegisterClassW(&windowClass);
    UniqueWindow hung(CreateWindowExW(0, forms::Form::WindowClassName(), kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr),
                      &DestroyWindow);
    ASSERT_NE(hung, nullptr);
    ExpectSecondCopyEnds();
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
