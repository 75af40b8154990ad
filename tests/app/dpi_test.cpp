// The main window at another DPI than 96: its menus, status line and sizes drawn at the DPI of
// its monitor. Two ways there: the window told it moved to a monitor of 144 DPI
// (WM_DPICHANGED, at this prefix's 96 DPI), and the whole screen at 144 DPI (the prefix's
// "LogPixels", which Wine reads when a process starts: a copy of this program is started with
// it set, and the value is put back afterwards).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "forms/dpi.h"
#include "main_form_fixture.h"
#include "menu_popup.h"

using namespace app;

namespace {

// What the DPI changes, read from the window as the user sees it.
struct Sizes {
    int ItemHeight = 0;       // "隐藏/显示" in the open context menu
    int ItemWidth = 0;        // the context menu's items, all as wide as its widest
    int SeparatorHeight = 0;  // the separator above it
    int StatusBarHeight = 0;
    int RestoredWidth = 0;  // the client area after "还原大小"
    int RestoredHeight = 0;
    int CompactShift = 0;  // how far the compact view moves the window's top
};

constexpr int kSeparatorIndex = 1;  // N16, in PopupMenu1
constexpr int kItemIndex = 2;       // N3

Sizes Measure(TMainForm& form) {
    Sizes sizes;
    HWND picture = form.VideoWindow.Handle();
    const bool opened = WhileMenuIsOpen(
        [&] {
            SendMessageW(picture, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
            SendMessageW(picture, WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
        },
        [&](HWND menuWindow) {
            RECT item{}, separator{};
            GetMenuItemRect(menuWindow, form.PopupMenu1.Handle(), kItemIndex, &item);
            GetMenuItemRect(menuWindow, form.PopupMenu1.Handle(), kSeparatorIndex, &separator);
            sizes.ItemHeight = item.bottom - item.top;
            sizes.ItemWidth = item.right - item.left;
            sizes.SeparatorHeight = separator.bottom - separator.top;
        });
    EXPECT_TRUE(opened) << "the context menu opened";
    RECT status{};
    GetWindowRect(form.StatusBar.Handle(), &status);
    sizes.StatusBarHeight = status.bottom - status.top;

    form.N4->Click();
    sizes.RestoredWidth = form.ClientWidth();
    sizes.RestoredHeight = form.ClientHeight();

    RECT before{}, compact{};
    GetWindowRect(form.Handle(), &before);
    form.N15->Click();
    GetWindowRect(form.Handle(), &compact);
    form.N15->Click();
    sizes.CompactShift = compact.top - before.top;
    return sizes;
}

// 1.5 times a size at 96 DPI, give or take the pixel that a font's rounding may add.
void ExpectOneAndAHalfTimes(int at144, int at96, const char* what) {
    EXPECT_NEAR(at144, at96 * 3 / 2.0, 1.0) << what << " at 96 DPI: " << at96;
}

void ExpectSizesAt144(const Sizes& at144, const Sizes& at96) {
    EXPECT_EQ(at96.RestoredWidth, 640);
    EXPECT_EQ(at96.RestoredHeight, 500);
    EXPECT_EQ(at96.CompactShift, 40);
    EXPECT_EQ(at144.RestoredWidth, 960);
    EXPECT_EQ(at144.RestoredHeight, 750);
    EXPECT_EQ(at144.CompactShift, 60);
    ExpectOneAndAHalfTimes(at144.ItemHeight, at96.ItemHeight, "a menu item's height");
    ExpectOneAndAHalfTimes(at144.SeparatorHeight, at96.SeparatorHeight, "a separator's height");
    // Text and margins grow alike, so the width grows by about as much.
    EXPECT_GT(at144.ItemWidth, at96.ItemWidth * 4 / 3);
    EXPECT_GT(at144.StatusBarHeight, at96.StatusBarHeight) << "the status line's font follows the DPI";
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The system tells a window that it moved to a monitor of another DPI: the new DPI and the
// rectangle it suggests, the old one scaled.
void MoveToMonitorOfDpi(TMainForm& form, int dpi, const RECT& suggested) {
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(MainFormTest, MovedToAMonitorOf144DpiTheWindowTakesTheSuggestedRectangleAndDrawsAtIt) {
    ASSERT_EQ(form->Dpi(), 96) << "this prefix runs at 96 DPI";
    const Sizes at96 = Measure(*form);

    const RECT old = WindowRect(form->Handle());
    const RECT suggested{old.left, old.top, old.left + (old.right - old.left) * 3 / 2,
                         old.top + (old.bottom - old.top) * 3 / 2};
    MoveToMonitorOfDpi(*form, 144, suggested);
    EXPECT_EQ(form->Dpi(), 144);
    const RECT taken = WindowRect(form->Handle());
    EXPECT_EQ(taken.left, suggested.left);
    EXPECT_EQ(taken.top, suggested.top);
    EXPECT_EQ(taken.right, suggested.right);
    EXPECT_EQ(taken.bottom, suggested.bottom);
    {
        SCOPED_TRACE("at 144 DPI");
        ExpectSizesAt144(Measure(*form), at96);
    }

    // And back: everything as it was.
    MoveToMonitorOfDpi(*form, 96, old);
    const Sizes again = Measure(*form);
    EXPECT_EQ(form->Dpi(), 96);
    EXPECT_EQ(again.ItemHeight, at96.ItemHeight);
    EXPECT_EQ(again.ItemWidth, at96.ItemWidth);
    EXPECT_EQ(again.StatusBarHeight, at96.StatusBarHeight);
    EXPECT_EQ(again.RestoredWidth, 640);
    EXPECT_EQ(again.RestoredHeight, 500);
}

// The measurements a copy of this program makes at the screen's DPI, written to the file that
// TOLVI_DPI_REPORT names. Disabled in an ordinary run: only the copy runs it.
TEST_F(MainFormTest, DISABLED_ReportSizesAtTheScreensDpi) {
    wchar_t report[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableW(L"TOLVI_DPI_REPORT", report, MAX_PATH), 0u)
        << "run by ScreenAt144Dpi in a copy of this program, which names the report";
    const Sizes sizes = Measure(*form);
    std::ofstream out(report);
    out << "dpi " << form->Dpi() << "\nsystem " << forms::SystemDpi() << "\nitem " << sizes.ItemHeight << "\nwidth "
        << sizes.ItemWidth << "\nseparator " << sizes.SeparatorHeight << "\nstatus " << sizes.StatusBarHeight
        << "\nrestored-width " << sizes.RestoredWidth << "\nrestored-height " << sizes.RestoredHeight
        << "\ncompact-shift " << sizes.CompactShift << "\n";
}

// HKCU\Control Panel\Desktop "LogPixels": the DPI Wine gives every process started while it is
// set (it is read at a process's start, so no restart of the wineserver is needed, and
// processes running meanwhile keep theirs). Put back as it was, or removed, afterwards.
class ScreenDpiSetting {
public:
    explicit ScreenDpiSetting(DWORD dpi) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
            return;
        DWORD value = 0, size = sizeof(value), type = 0;
        if (RegQueryValueExW(key_, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD)
            original_ = value;
        set_ = RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi)) ==
               ERROR_SUCCESS;
    }
    ~ScreenDpiSetting() {
        if (!key_) return;
        if (original_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*original_), sizeof(DWORD));
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }
    ScreenDpiSetting(const ScreenDpiSetting&) = delete;
    ScreenDpiSetting& operator=(const ScreenDpiSetting&) = delete;
    bool Set() const { return set_; }

private:
    HKEY key_ = nullptr;
    std::optional<DWORD> original_;
    bool set_ = false;
};

// Runs DISABLED_ReportSizesAtTheScreensDpi in a copy of this program and reads what it wrote.
std::map<std::string, int> SizesInACopyOfThisProgram(const char* name) {
    wchar_t self[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    const std::wstring report = std::wstring(temp) + L"tolvi-dpi-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(report.c_str());
    SetEnvironmentVariableW(L"TOLVI_DPI_REPORT", report.c_str());
    std::wstring commandLine =
        L"\"" + std::wstring(self) +
        L"\" --gtest_filter=MainFormTest.DISABLED_ReportSizesAtTheScreensDpi --gtest_also_run_disabled_tests "
        L"--gtest_color=no";
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"TOLVI_DPI_REPORT", nullptr);
    std::map<std::string, int> sizes;
    if (!started) {
        ADD_FAILURE() << name << ": the copy did not start";
        return sizes;
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << name << ": the copy did not end within two minutes";
    }
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u) << name << ": the copy's own checks failed";
    std::ifstream in(report.c_str());
    std::string key;
    int value = 0;
    while (in >> key >> value) sizes[key] = value;
    in.close();
    DeleteFileW(report.c_str());
    EXPECT_FALSE(sizes.empty()) << name << ": the copy wrote no sizes";
    return sizes;
}

Sizes FromReport(std::map<std::string, int> report) {
    return Sizes{report["item"],           report["width"],           report["separator"],    report["status"],
                 report["restored-width"], report["restored-height"], report["compact-shift"]};
}

TEST(ScreenAt144Dpi, MenusStatusLineAndWindowSizesAreDrawnOneAndAHalfTimesAsLarge) {
    std::map<std::string, int> at96 = SizesInACopyOfThisProgram("at 96 DPI");
    ASSERT_EQ(at96["dpi"], 96) << "this prefix runs at 96 DPI";
    std::map<std::string, int> at144;
    {
        const ScreenDpiSetting screen(144);
        ASSERT_TRUE(screen.Set());
        at144 = SizesInACopyOfThisProgram("at 144 DPI");
    }
    for (auto* report : {&at96, &at144}) {
        std::cout << "at " << (*report)["dpi"] << " DPI:";
        for (const auto& [key, value] : *report) std::cout << " " << key << " " << value;
        std::cout << "\n";
    }
    EXPECT_EQ(at144["system"], 144) << "Wine gave the copy the screen's new DPI";
    EXPECT_EQ(at144["dpi"], 144) << "the window is drawn at it";
    ExpectSizesAt144(FromReport(at144), FromReport(at96));
}

}  // namespace
