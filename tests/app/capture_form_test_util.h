#pragma once
// What the suites that drive TMainForm over real graphs share: the device set registered before
// the form is made (the "default" set put back when the program ends), message pumping, the
// folder recordings are left in, and a recording checked by the AVI checker.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../capture/capture_test_util.h"
#include "../forms/error_recorder.h"
#include "com_helpers.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/guard.h"
#include "main_form.h"
#include "unix_tool.h"

namespace app_test {

// The device-set switching of the capture suites.
using capture_test::RegisterSet;
using capture_test::RestoreDefaultSet;

// Lets the message loop run (timer ticks, graph events) for ms milliseconds, at least once;
// the end of the message loop a closed main form asks for is taken.
inline void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;  // a closed main form; the test takes it as done
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() < end) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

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
        form = forms::CreateMainForm<TMainForm>();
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
    std::vector<std::wstring> TakeErrorTexts() {
        std::vector<std::wstring> texts;
        for (const RecordedError& error : recorder.TakeErrors()) texts.push_back(error.Text);
        return texts;
    }

    tolvi::test::ComScope com;
    ErrorRecorder recorder;
    forms::FormPtr<TMainForm> form;
};

}  // namespace app_test
