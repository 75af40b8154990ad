#pragma once
// The main form made anew for each test in this process, over a set of the virtual devices
// (none for MainFormTest), the error box replaced by a recorder; and a pick from its menus.
#include <gtest/gtest.h>

#include <memory>

#include "device_set.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/guard.h"
#include "main_form.h"

// A pick of item as the user makes it: an error goes to the error box.
inline void Pick(forms::MenuItem& item) {
    forms::Guarded([&item] { item.Click(); });
}
inline void Pick(forms::MenuItem* item) { Pick(*item); }

// A TMainForm that the test makes over the devices of a set it names; the error box replaced
// by a recorder.
class FormOverDeviceSet : public ::testing::Test {
protected:
    // The program's window, made with device set registered.
    void Open(const wchar_t* set) {
        ASSERT_TRUE(tolvi::test::RegisterSet(set));
        forms::Application::Instance().SetTitle(L"Tolvi1.0");
        form = forms::CreateMainForm<app::TMainForm>();
    }
    void TearDown() override {
        form.reset();
        DrainQuit();
    }
    // Closing the main window posts the end of the message loop; take it back.
    static bool DrainQuit() {
        MSG message;
        bool quit = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) quit |= message.message == WM_QUIT;
        return quit;
    }

    tolvi::test::ComScope com;
    ErrorRecorder recorder;
    forms::FormPtr<app::TMainForm> form;
};

// Made anew for each test with no devices registered.
class MainFormTest : public FormOverDeviceSet {
protected:
    // No devices unless a test registers a set of its own.
    void SetUp() override { Open(L"none"); }
};
