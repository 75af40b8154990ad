#include <gtest/gtest.h>

#include <memory>

#include "error_recorder.h"
#include "forms/application.h"
#include "forms/control.h"
#include "forms/error.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/status_bar.h"

namespace {

class TestForm : public forms::Form {
public:
    TestForm() : forms::Form(L"Test", 320, 240), menu(L"Menu", forms::Menu::Kind::Bar, Names()),
                 picture(*this, L"Picture"), status(*this, L"Status") {
        command = &menu.Items().Add(std::make_unique<forms::MenuItem>(L"Command", L"Command"));
        SetMainMenu(menu);
        picture.SetAlign(forms::Align::Client);
    }
    ~TestForm() override { DestroyHandle(); }

    forms::Menu menu;
    forms::Control picture;
    forms::StatusBar status;
    forms::MenuItem* command = nullptr;
};

RECT ClientRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST(Form, PictureFillsTheAreaAboveTheStatusBarAtEverySize) {
    TestForm form;
    form.Show();
    for (auto [width, height] : {std::pair{320, 240}, std::pair{500, 410}, std::pair{200, 100}}) {
        form.SetClientWidth(width);
        form.SetClientHeight(height);
        EXPECT_EQ(form.ClientWidth(), width);
        EXPECT_EQ(form.ClientHeight(), height);
        const RECT picture = ClientRectOf(form.picture.Handle());
        const RECT status = ClientRectOf(form.status.Handle());
        EXPECT_EQ(status.bottom, height) << "status bar at the bottom";
        EXPECT_EQ(status.right - status.left, width);
        EXPECT_GT(status.bottom - status.top, 0);
        EXPECT_EQ(picture.top, 0);
        EXPECT_EQ(picture.bottom, status.top) << "picture ends where the status bar begins";
        EXPECT_EQ(picture.right - picture.left, width);
    }
}

TEST(Form, MenuCommandErrorIsShownAndTheWindowGoesOn) {
    ErrorRecorder recorder;
    TestForm form;
    int clicks = 0;
    form.command->OnClick = [&](forms::MenuItem&) {
        ++clicks;
        throw forms::Error(L"Interface not supported");
    };
    SendMessageW(form.Handle(), WM_COMMAND, form.command->CommandId(), 0);
    SendMessageW(form.Handle(), WM_COMMAND, form.command->CommandId(), 0);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[0].text, L"Interface not supported.");

    form.command->SetEnabled(false);
    SendMessageW(form.Handle(), WM_COMMAND, form.command->CommandId(), 0);
    EXPECT_EQ(clicks, 2) << "a disabled item's command runs nothing";
}

TEST(Form, CreationAndDestructionHandlersReportErrorsAndCarryOn) {
    ErrorRecorder recorder;
    {
        TestForm form;
        form.OnCreate = [] { throw forms::Error(L"no device"); };
        form.OnDestroy = [] { throw forms::Error(L"cannot free"); };
        form.Loaded();
    }
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[0].text, L"no device.");
    EXPECT_EQ(recorder.errors[1].text, L"cannot free.");
}

}  // namespace
