#pragma once
// A TMainForm made anew for each test in this process, with no devices registered and the
// error box replaced by a recorder.
#include <gtest/gtest.h>

#include <memory>

#include "device_set.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/form.h"
#include "main_form.h"

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No devices unless a test registers a set of its own.
        ASSERT_TRUE(tolvi::test::RegisterSet(L"none"));
        forms::Application::Instance().SetTitle(L"Tolvi1.0");
        form = forms::CreateMainForm<TMainForm>();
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
    forms::FormPtr<TMainForm> form;
};
