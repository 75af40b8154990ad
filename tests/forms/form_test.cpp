#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "error_recorder.h"
#include "forms/application.h"
#include "forms/control.h"
#include "forms/error.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/status_bar.h"
#include "menu_popup.h"
#include "time_factor.h"

namespace {

class TestForm : public forms::Form {
public:
    explicit TestForm(Handler onCreate = {})
        : forms::Form(L"Test", 320, 240),
          menu(L"Menu", forms::Menu::Kind::Bar, Names()),
          popup(L"Popup", forms::Menu::Kind::Popup, Names()),
          picture(*this, L"Picture"),
          status(*this, L"Status") {
        command = &menu.Items().Add(std::make_unique<forms::MenuItem>(L"Command", L"Command"));
        popup.Items().Add(std::make_unique<forms::MenuItem>(L"PopupCommand", L"Popup command"));
        SetMainMenu(menu);
        AttachMenu(popup);
        SetCenterOnFirstShow(true);
        picture.SetAlign(forms::Align::Client);
        picture.PopupMenu = &popup;
        OnCreate = std::move(onCreate);
    }

    forms::Menu menu;
    forms::Menu popup;
    forms::Control picture;
    forms::StatusBar status;
    forms::MenuItem* command = nullptr;
};

// Every test fails on an error box it did not expect.
class FormTest : public ::testing::Test {
protected:
    void TearDown() override { TakeQuit(); }
    // Closing the main form posts the end of the message loop; take it back.
    static bool TakeQuit() {
        MSG message;
        bool quit = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) quit |= message.message == WM_QUIT;
        return quit;
    }
    ErrorRecorder recorder;
};

// The display's events come when the display gets to them: later on a loaded machine.
void LetTheDisplayCatchUp() {
    const ULONGLONG end = GetTickCount64() + tolvi::test::ScaledLimit(300);
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
}

RECT RectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectLaidOut(TestForm& form, int width, int height) {
    EXPECT_EQ(form.ClientWidth(), width);
    EXPECT_EQ(form.ClientHeight(), height);
    const RECT picture = RectInParent(form.picture.Handle());
    const RECT status = RectInParent(form.status.Handle());
    EXPECT_EQ(status.bottom, height) << "status bar at the bottom";
    EXPECT_EQ(status.right - status.left, width);
    EXPECT_GT(status.bottom - status.top, 0);
    EXPECT_EQ(picture.top, 0);
    EXPECT_EQ(picture.bottom, status.top) << "picture ends where the status bar begins";
    EXPECT_EQ(picture.right - picture.left, width);
}

TEST_F(FormTest, PictureFillsTheAreaAboveTheStatusBarAtEverySizeShownOrHidden) {
    auto form = forms::CreateForm<TestForm>();
    form->Show();
    for (const bool hiddenWhileResized : {false, true}) {
        for (auto [width, height] : {std::pair{320, 240}, std::pair{500, 410}, std::pair{200, 100}}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << (hiddenWhileResized ? " hidden" : ""));
            if (hiddenWhileResized) form->Hide();
            form->SetClientWidth(width);
            form->SetClientHeight(height);
            form->Show();
            ExpectLaidOut(*form, width, height);
        }
    }
}

TEST_F(FormTest, MenuBarGoesAndComesBackWithTheOuterSizeKept) {
    auto form = forms::CreateForm<TestForm>();
    form->Show();
    RECT outer{};
    GetWindowRect(form->Handle(), &outer);
    const int withBar = form->ClientHeight();

    form->SetMenuBarVisible(false);
    EXPECT_FALSE(form->MenuBarVisible());
    EXPECT_EQ(GetMenu(form->Handle()), nullptr);
    EXPECT_GT(form->ClientHeight(), withBar) << "the client area takes the bar's place";
    ExpectLaidOut(*form, form->ClientWidth(), form->ClientHeight());

    form->SetMenuBarVisible(true);
    EXPECT_EQ(GetMenu(form->Handle()), form->menu.Handle());
    EXPECT_EQ(form->ClientHeight(), withBar);
    RECT after{};
    GetWindowRect(form->Handle(), &after);
    EXPECT_EQ(after.bottom - after.top, outer.bottom - outer.top);
    ExpectLaidOut(*form, form->ClientWidth(), withBar);
}

TEST_F(FormTest, ControlIsToldItsNewSize) {
    auto form = forms::CreateForm<TestForm>();
    SIZE told{};
    form->picture.OnResize = [&](int width, int height) { told = {width, height}; };
    form->SetClientWidth(300);
    RECT client{};
    GetClientRect(form->picture.Handle(), &client);
    EXPECT_EQ(told.cx, 300);
    EXPECT_EQ(told.cy, client.bottom);
}

TEST_F(FormTest, MessageHandlersRunFirstAndPassOnWhatTheyLeave) {
    auto form = forms::CreateForm<TestForm>();
    const UINT registered = RegisterWindowMessageW(L"TolviFormTestMessage");
    form->SetMessageHandler(registered, [](const forms::Message& message) -> forms::MessageResult {
        if (message.wParam == 1) throw forms::Error(L"Handler failed");
        return static_cast<LRESULT>(message.lParam * 2);
    });
    int sizes = 0;
    form->SetMessageHandler(WM_SIZE, [&](const forms::Message&) -> forms::MessageResult {
        ++sizes;
        return std::nullopt;  // the form still lays its controls out
    });
    EXPECT_EQ(SendMessageW(form->Handle(), registered, 0, 21), 42);
    EXPECT_EQ(SendMessageW(form->Handle(), registered, 1, 21), 0) << "an error ends the handling";
    ASSERT_EQ(recorder.TakeErrors().size(), 1u);

    form->Show();
    form->SetClientHeight(300);
    EXPECT_GT(sizes, 0);
    ExpectLaidOut(*form, form->ClientWidth(), 300);
}

TEST_F(FormTest, MenuCommandErrorIsShownAndTheWindowGoesOn) {
    auto form = forms::CreateForm<TestForm>();
    int clicks = 0;
    form->command->OnClick = [&](forms::MenuItem&) {
        ++clicks;
        throw forms::Error(L"Interface not supported");
    };
    SendMessageW(form->Handle(), WM_COMMAND, form->command->CommandId(), 0);
    SendMessageW(form->Handle(), WM_COMMAND, form->command->CommandId(), 0);
    EXPECT_EQ(clicks, 2);
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Text, L"Interface not supported.");

    form->command->SetEnabled(false);
    SendMessageW(form->Handle(), WM_COMMAND, form->command->CommandId(), 0);
    EXPECT_EQ(clicks, 2) << "a disabled item's command runs nothing";
}

// A bar whose height cannot be found: laying it out fails inside a window message.
class FailingBar : public forms::Control {
public:
    explicit FailingBar(forms::Form& form) : forms::Control(form, L"FailingBar") {}
    int PreferredHeight() const override {
        if (failing) throw forms::Error(L"Cannot measure");
        return 20;
    }
    bool failing = false;
};

TEST_F(FormTest, ErrorsInTheFormsOwnHandlingReachTheErrorBoxNotWindows) {
    auto form = forms::CreateForm<TestForm>();
    FailingBar bar(*form);
    bar.SetAlign(forms::Align::Bottom);
    bar.failing = true;
    form->SetClientWidth(280);  // WM_SIZE lays the controls out
    const auto errors = recorder.TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].Text, L"Cannot measure.");
    bar.failing = false;
}

TEST_F(FormTest, CreationAndDestructionHandlersReportErrorsAndCarryOn) {
    auto form = forms::CreateForm<TestForm>([] { throw forms::Error(L"no device"); });
    form->OnDestroy = [] { throw forms::Error(L"cannot free"); };
    HWND window = form->Handle();
    form.reset();
    EXPECT_FALSE(IsWindow(window));
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Text, L"no device.");
    EXPECT_EQ(errors[1].Text, L"cannot free.");
}

// The user may close the main window while the creation handler's error box is open.
TEST_F(FormTest, MainFormClosedFromItsCreationHandlerEndsTheProgram) {
    forms::Form* knownAsMain = nullptr;
    auto form = forms::CreateMainForm<TestForm>([&] {
        knownAsMain = forms::Application::Instance().MainForm();
        if (knownAsMain) knownAsMain->Close();
    });
    EXPECT_EQ(knownAsMain, form.get()) << "the main form is known before its creation handler runs";
    EXPECT_TRUE(TakeQuit()) << "closing it ends the message loop";
    form.reset();
    EXPECT_EQ(forms::Application::Instance().MainForm(), nullptr);
}

TEST_F(FormTest, MenusForgetTheWindowDestroyedWithTheForm) {
    forms::ComponentNames names;
    forms::Menu outside(L"Outside", forms::Menu::Kind::Popup, names);
    auto form = forms::CreateForm<TestForm>();
    form->AttachMenu(outside);
    EXPECT_EQ(outside.Window(), form->Handle());
    form.reset();
    EXPECT_EQ(outside.Window(), nullptr);
}

TEST_F(FormTest, MenuFromTheNotificationAreaBringsItsWindowForwardAndIsClosedAfter) {
    auto form = forms::CreateForm<TestForm>();
    auto other = forms::CreateForm<TestForm>();
    form->Show();
    other->Show();
    SetForegroundWindow(other->Handle());
    LetTheDisplayCatchUp();  // the display's own activation events, which would close a menu
    ASSERT_EQ(GetForegroundWindow(), other->Handle());

    HWND foregroundWhileOpen = nullptr;
    EXPECT_TRUE(WhileMenuIsOpen([&] { form->popup.Popup(40, 40, forms::PopupOrigin::NotificationArea); },
                                [&](HWND) { foregroundWhileOpen = GetForegroundWindow(); }));
    EXPECT_EQ(foregroundWhileOpen, form->Handle());
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, form->Handle(), WM_NULL, WM_NULL, PM_REMOVE)) << "WM_NULL posted after the menu";
}

// Test programs carry the program's manifest, as Tolvi.exe does: the common controls that the
// save dialog and the error boxes load are those of the side-by-side common controls 6.
TEST_F(FormTest, ProgramsRunTheCommonControlsSix) {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(controls, path, MAX_PATH);
    FreeLibrary(controls);
    std::wstring lower = path;
    CharLowerW(lower.data());
    EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos) << Utf8(path);
}

}  // namespace
