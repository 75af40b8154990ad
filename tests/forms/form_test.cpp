#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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

// Anyone may post a message with any lParam, or send one from another thread with a pointer
// that means nothing here: a message carrying a pointer is read only as the system sends it,
// with a readable structure of a plausible size, and otherwise the window keeps its size.
TEST_F(FormTest, MessagesCarryingAPointerAreReadOnlyAsTheSystemSendsThem) {
    auto form = forms::CreateForm<TestForm>();
    form->Show();
    LetTheDisplayCatchUp();
    HWND window = form->Handle();
    RECT before{};
    GetWindowRect(window, &before);
    const int dpi = form->Dpi();
    const LPARAM unreadable = 0x10;  // the first page is never mapped
    RECT elsewhere{before.left + 40, before.top + 30, before.left + 400, before.top + 300};
    const RECT huge{0, 0, 1000000, 1000000};
    const RECT inverted{300, 300, 100, 100};
    MEASUREITEMSTRUCT foreignItem{ODT_MENU, 0, 1, 0, 0, 0x12345678};

    struct Case {
        const char* Name;
        bool Posted;
        UINT Message;
        WPARAM WParam;
        LPARAM LParam;
    };
    const Case cases[] = {
        {"posted WM_DPICHANGED, unreadable", true, WM_DPICHANGED, MAKEWPARAM(144, 144), unreadable},
        {"posted WM_DPICHANGED, a real rectangle", true, WM_DPICHANGED, MAKEWPARAM(144, 144),
         reinterpret_cast<LPARAM>(&elsewhere)},
        {"posted WM_MEASUREITEM", true, WM_MEASUREITEM, 0, unreadable},
        {"posted WM_DRAWITEM", true, WM_DRAWITEM, 0, unreadable},
        {"posted WM_NCCREATE", true, WM_NCCREATE, 0, unreadable},
        {"sent WM_DPICHANGED, unreadable", false, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), unreadable},
        {"sent WM_DPICHANGED, too large", false, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&huge)},
        {"sent WM_DPICHANGED, inverted", false, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
         reinterpret_cast<LPARAM>(&inverted)},
        {"sent WM_DPICHANGED, no DPI", false, WM_DPICHANGED, MAKEWPARAM(60000, 7),
         reinterpret_cast<LPARAM>(&elsewhere)},
        {"sent WM_MEASUREITEM, unreadable", false, WM_MEASUREITEM, 0, unreadable},
        {"sent WM_MEASUREITEM, no item of ours", false, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&foreignItem)},
        {"sent WM_DRAWITEM, unreadable", false, WM_DRAWITEM, 0, unreadable},
        {"sent WM_NCCREATE, unreadable", false, WM_NCCREATE, 0, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Posted) {
            // The system itself refuses to post some of them; those it posts must be dropped.
            if (!PostMessageW(window, c.Message, c.WParam, c.LParam)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
                continue;
            }
        } else {
            // From another thread, as another process's message arrives.
            std::atomic<bool> done{false};
            std::thread sender([&] {
                DWORD_PTR ignored = 0;
                SendMessageTimeoutW(window, c.Message, c.WParam, c.LParam, SMTO_NORMAL, 5000, &ignored);
                done = true;
            });
            while (!done) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
            sender.join();
        }
        LetTheDisplayCatchUp();
        RECT after{};
        GetWindowRect(window, &after);
        EXPECT_TRUE(EqualRect(&after, &before)) << "the window keeps its size and place";
        EXPECT_EQ(form->Dpi(), dpi);
        EXPECT_EQ(reinterpret_cast<forms::Form*>(GetWindowLongPtrW(window, GWLP_USERDATA)), form.get());
    }
    // As the system sends it: a readable, plausible rectangle is taken.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&elsewhere));
    RECT moved{};
    GetWindowRect(window, &moved);
    EXPECT_TRUE(EqualRect(&moved, &elsewhere));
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
    form->AddMessageHandler(registered, [](const forms::Message& message) -> forms::MessageResult {
        if (message.wParam == 1) throw forms::Error(L"Handler failed");
        return static_cast<LRESULT>(message.lParam * 2);
    });
    int sizes = 0;
    form->AddMessageHandler(WM_SIZE, [&](const forms::Message&) -> forms::MessageResult {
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

TEST_F(FormTest, SeveralHandlersOfOneMessageRunInTheOrderTheyWereAdded) {
    auto form = forms::CreateForm<TestForm>();
    const UINT registered = RegisterWindowMessageW(L"TolviFormTestOrder");
    std::vector<int> ran;
    form->AddMessageHandler(registered, [&](const forms::Message&) -> forms::MessageResult {
        ran.push_back(1);
        return std::nullopt;
    });
    form->AddMessageHandler(registered, [&](const forms::Message& message) -> forms::MessageResult {
        ran.push_back(2);
        if (message.wParam == 0) return std::nullopt;
        return 7;
    });
    form->AddMessageHandler(registered, [&](const forms::Message&) -> forms::MessageResult {
        ran.push_back(3);
        return 9;
    });
    EXPECT_EQ(SendMessageW(form->Handle(), registered, 1, 0), 7) << "the first result ends the handling";
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ran.clear();
    EXPECT_EQ(SendMessageW(form->Handle(), registered, 0, 0), 9);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // A handler of WM_SIZE runs once the form has laid its controls out in the new size.
    form->Show();
    RECT pictureAtSize{};
    form->AddMessageHandler(WM_SIZE, [&](const forms::Message&) -> forms::MessageResult {
        GetClientRect(form->picture.Handle(), &pictureAtSize);
        return std::nullopt;
    });
    form->SetClientHeight(280);
    EXPECT_EQ(pictureAtSize.right, form->ClientWidth());
    EXPECT_EQ(pictureAtSize.bottom, 280 - form->status.PreferredHeight());
    ExpectLaidOut(*form, form->ClientWidth(), 280);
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
