#pragma once
// What the suites that drive TMainForm over real graphs share: the device set registered before
// the form is made (the "default" set put back when the program ends), message pumping, the
// folder recordings are left in, and a recording checked by the AVI checker.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "com_helpers.h"
#include "device_set.h"
#include "dialog_driver.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/guard.h"
#include "main_form.h"
#include "message_pump.h"
#include "unix_tool.h"

namespace app_test {

// The device-set switching and the message pump of tests/support.
using tolvi::test::PumpFor;
using tolvi::test::RegisterSet;
using tolvi::test::RestoreDefaultSet;

// A folder of its own for the files a test records, in the test program's folder under
// "app-recordings" (kept after the run, for a look).
inline std::wstring RecordingFolder() {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    folder = folder.substr(0, folder.find_last_of(L"\\/")) + L"\\app-recordings";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The main form over the devices of one set; every test fails on an error box it did not take.
class CaptureFormTest : public ::testing::Test {
protected:
    void OpenWith(const std::wstring& set) {
        ASSERT_TRUE(RegisterSet(set));
        forms::Application::Instance().SetTitle(L"Tolvi1.0");
        form = forms::CreateMainForm<app::TMainForm>();
        if (form) OpenSubmenu(*form, *form->Audio1);  // lists the sound devices
    }
    void TearDown() override { CloseForm(); }
    // What the program does once its message loop has ended.
    void CloseForm() {
        form.reset();
        PumpFor(0);
    }
    // The submenu of item opens, as when the user opens it from the menu bar.
    static void OpenSubmenu(forms::Form& owner, forms::MenuItem& item) {
        SendMessageW(owner.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.SubmenuHandle()), 0);
    }
    // A pick by the user: an error goes to the error box, as from the menu.
    static void UserClick(forms::MenuItem& item) {
        forms::Guarded([&] { item.Click(); });
    }
    // A path of its own for a test's file in the recording folder, removed first.
    static std::wstring FreshPath(const std::wstring& name) {
        const std::wstring path = RecordingFolder() + L"\\" + name + L".avi";
        DeleteFileW(path.c_str());
        return path;
    }
    // "Start Capture Avi" with the path typed into the dialog and confirmed.
    void StartCaptureInto(const std::wstring& path) {
        tolvi::test::DialogDriver driver({tolvi::test::DialogDriver::TypeFileNameAndConfirm(path)});
        UserClick(*form->StartCapture1);
        ASSERT_EQ(driver.Finish(), "");
    }
    std::vector<std::wstring> TakeErrorTexts() {
        std::vector<std::wstring> texts;
        for (const RecordedError& error : recorder.TakeErrors()) texts.push_back(error.Text);
        return texts;
    }

    tolvi::test::ComScope com;
    ErrorRecorder recorder;
    forms::FormPtr<app::TMainForm> form;
};

}  // namespace app_test
