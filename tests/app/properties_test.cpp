// "Properties..." in the Video and Audio menus over the virtual devices: where the items stand,
// when they are enabled, and the checked camera's own pages in a property frame over the main
// window, with the preview going on while it is open.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_form_test_util.h"
#include "tolvi_devices/registration.h"

using namespace app;

using namespace app_test;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

class PropertiesTest : public CaptureFormTest {
protected:
    // The device items (and "<none>") stand first with their positions as Tags; the separator
    // and "Properties..." last, whatever was picked.
    void ExpectLayout(const forms::MenuItem& menu, int deviceItems, const forms::MenuItem* separator,
                      const forms::MenuItem* properties) {
        SCOPED_TRACE(Utf8(menu.Name()));
        ASSERT_EQ(menu.Count(), deviceItems + 2);
        for (int i = 0; i < deviceItems; ++i) EXPECT_EQ(menu.Item(i).Tag(), i) << "device item " << i;
        EXPECT_EQ(&menu.Item(deviceItems), separator);
        EXPECT_TRUE(separator->IsSeparator());
        EXPECT_EQ(&menu.Item(deviceItems + 1), properties);
        int checked = 0;
        for (int i = 0; i < menu.Count(); ++i) checked += menu.Item(i).Checked() ? 1 : 0;
        EXPECT_LE(checked, 1) << "one device item checked at most";
        EXPECT_FALSE(properties->Checked());
    }
};

struct Step {
    const char* What;
    std::function<void(TMainForm&)> Act;  // null: the state discovery leaves
    bool VideoProperties, AudioProperties;
    int VideoChecked, AudioChecked;  // the checked device item's position, -1 for none
    std::vector<std::wstring> Errors;
};

struct LayoutCase {
    const wchar_t* Set;
    int Cameras, Microphones;
    std::vector<Step> Steps;
};

int CheckedPosition(const forms::MenuItem& menu) {
    for (int i = 0; i < menu.Count(); ++i)
        if (menu.Item(i).Checked()) return i;
    return -1;
}

TEST_F(PropertiesTest, PropertiesItemsStandLastAndAreEnabledForACheckedDeviceWithPages) {
    const wchar_t* const kBrokenCamera =
        L"Cannot open the camera Tolvi Broken Camera: the system gives no reason ($80040154).";
    auto pick = [](forms::MenuItem* TMainForm::*menu, int position) {
        return [menu, position](TMainForm& f) { forms::Guarded([&] { (f.*menu)->Item(position).Click(); }); };
    };
    auto click = [](forms::MenuItem* TMainForm::*item) {
        return [item](TMainForm& f) { forms::Guarded([&] { (f.*item)->Click(); }); };
    };
    const LayoutCase cases[] = {
        // Nothing to show: both disabled, and a click on them does nothing.
        {L"none",
         0,
         0,
         {{"discovery", nullptr, false, false, -1, 0, {}},
          {"Video > Properties...", click(&TMainForm::VideoProperties1), false, false, -1, 0, {}},
          {"Audio > Properties...", click(&TMainForm::AudioProperties1), false, false, -1, 0, {}}}},
        // The cameras have a "Picture" page, the microphone none.
        {L"two-cameras-one-mic",
         2,
         1,
         {{"discovery", nullptr, true, false, 0, 0, {}},
          {"camera B", pick(&TMainForm::Video1, 1), true, false, 1, 0, {}},
          {"microphone", pick(&TMainForm::Audio1, 1), true, false, 1, 1, {}},
          {"<none>", pick(&TMainForm::Audio1, 0), true, false, 1, 0, {}}}},
        // A camera that cannot be bound is never checked, and its pick leaves none checked.
        {L"camera-fails-to-bind",
         2,
         0,
         {{"discovery", nullptr, false, false, -1, 0, {kBrokenCamera}},
          {"the working camera", pick(&TMainForm::Video1, 1), true, false, 1, 0, {}},
          {"the broken camera", pick(&TMainForm::Video1, 0), false, false, -1, 0, {kBrokenCamera}}}},
        // The microphone that cannot be bound is checked (Start would use it) without pages.
        {L"mic-fails-to-bind",
         1,
         1,
         {{"discovery", nullptr, true, false, 0, 0, {}},
          {"the broken microphone", pick(&TMainForm::Audio1, 1), true, false, 0, 1, {L"Interface not supported."}}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(Utf8(c.Set));
        OpenWith(c.Set);
        for (const Step& step : c.Steps) {
            SCOPED_TRACE(step.What);
            if (step.Act) step.Act(*form);
            EXPECT_EQ(TakeErrorTexts(), step.Errors);
            ExpectLayout(*form->Video1, c.Cameras, form->N18, form->VideoProperties1);
            ExpectLayout(*form->Audio1, c.Microphones + 1, form->N19, form->AudioProperties1);
            EXPECT_EQ(form->VideoProperties1->Enabled(), step.VideoProperties);
            EXPECT_EQ(form->AudioProperties1->Enabled(), step.AudioProperties);
            EXPECT_EQ(CheckedPosition(*form->Video1), step.VideoChecked);
            EXPECT_EQ(CheckedPosition(*form->Audio1), step.AudioChecked);
            if (step.VideoChecked >= 0) {
                EXPECT_EQ(form->Video1->Tag(), step.VideoChecked);
            }
            EXPECT_EQ(form->Audio1->Tag(), step.AudioChecked);
        }
        CloseForm();
    }
}

// What the probe saw of the property frame while VideoProperties1Click ran its modal loop. The
// probe is a thread timer: the frame's own message loop dispatches it.
struct FrameProbe {
    HWND Main = nullptr;
    bool StatusMustTick = false;
    const forms::StatusBar* Status = nullptr;
    int Ticks = 0;
    HWND Frame = nullptr;
    std::wstring Title;
    bool MainDisabled = false;
    bool ScrollBarFound = false;
    std::wstring StatusAtOpen;
    bool StatusChanged = false;
    bool GaveUp = false;
    bool Done = false;
    std::function<void()> WhileOpen;  // run once the frame is found, as a page's control would act
};
FrameProbe* probe = nullptr;

// The frame: a dialog of this thread (Wine's has no owner, Windows' is owned by the main window).
BOOL CALLBACK FindFrame(HWND window, LPARAM) {
    wchar_t className[16] = L"";
    GetClassNameW(window, className, 16);
    if (IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
        probe->Frame = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindBrightnessBar(HWND window, LPARAM found) {
    wchar_t className[32] = L"";
    GetClassNameW(window, className, 32);
    if (_wcsicmp(className, L"SCROLLBAR") == 0 && GetDlgCtrlID(window) == 100) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK ProbeFrame(HWND, UINT, UINT_PTR, DWORD) {
    if (probe->Done) return;
    if (++probe->Ticks > 100) {  // ten seconds: close whatever is open and let the test fail
        if (!probe->GaveUp) {
            if (!probe->Frame) EnumThreadWindows(GetCurrentThreadId(), FindFrame, 0);
            if (probe->Frame) PostMessageW(probe->Frame, WM_COMMAND, IDCANCEL, 0);
            probe->GaveUp = true;
        }
        return;
    }
    if (!probe->Frame) {
        EnumThreadWindows(GetCurrentThreadId(), FindFrame, 0);
        if (!probe->Frame) return;
        wchar_t title[256] = L"";
        GetWindowTextW(probe->Frame, title, 256);
        probe->Title = title;
        probe->MainDisabled = !IsWindowEnabled(probe->Main);
        probe->StatusAtOpen = probe->Status->SimpleText();
        // The brightness bar of the "Picture" page, moved three pages to the right (+30).
        HWND bar = nullptr;
        EnumChildWindows(probe->Frame, FindBrightnessBar, reinterpret_cast<LPARAM>(&bar));
        probe->ScrollBarFound = bar != nullptr;
        for (int i = 0; bar && i < 3; ++i)
            SendMessageW(GetParent(bar), WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(bar));
        if (probe->WhileOpen) probe->WhileOpen();
        return;
    }
    probe->StatusChanged = probe->Status->SimpleText() != probe->StatusAtOpen;
    if (!probe->StatusMustTick || probe->StatusChanged) {
        PostMessageW(probe->Frame, WM_COMMAND, IDOK, 0);
        probe->Done = true;
    }
}

TEST_F(PropertiesTest, VideoPropertiesShowsTheCheckedCamerasPagesOverTheWindowAndTheirChangesReachIt) {
    struct Case {
        const char* Name;
        bool Previewing;
    };
    for (const Case& c : {Case{"while the preview runs", true}, Case{"while stopped", false}}) {
        SCOPED_TRACE(c.Name);
        OpenWith(L"two-cameras-one-mic");
        forms::Guarded([&] { form->Video1->Item(1).Click(); });  // camera B, with Start enabled
        if (c.Previewing) form->Start1->Click();
        ASSERT_EQ(form->CaptureGraph.Active(), c.Previewing);
        ASSERT_TRUE(form->VideoProperties1->Enabled());
        const std::wstring cameraB = tolvi::devices::InstanceName(1);

        FrameProbe seen;
        seen.Main = form->Handle();
        seen.StatusMustTick = c.Previewing;
        seen.Status = &form->StatusBar;
        probe = &seen;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, ProbeFrame);
        UserClick(*form->VideoProperties1);
        KillTimer(nullptr, timer);
        probe = nullptr;

        EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});
        ASSERT_NE(seen.Frame, nullptr) << "no property frame was shown";
        EXPECT_FALSE(seen.GaveUp) << "the frame was closed by the probe giving up";
        EXPECT_NE(seen.Title.find(L"Tolvi Camera B"), std::wstring::npos) << Utf8(seen.Title);
        EXPECT_TRUE(seen.MainDisabled) << "the main window takes no input while the frame is open";
        EXPECT_TRUE(seen.ScrollBarFound) << "the Picture page's brightness bar";
        if (c.Previewing) {
            EXPECT_TRUE(seen.StatusChanged) << "the status line went on while the frame was open";
        }
        EXPECT_FALSE(IsWindow(seen.Frame)) << "the frame is gone once the handler returns";
        EXPECT_TRUE(IsWindowEnabled(form->Handle()));
        EXPECT_EQ(tolvi::devices::ReadCameraSetting(cameraB, L"Brightness"), std::optional<long>(30))
            << "the page's brightness reached camera B";
        EXPECT_EQ(form->Stop1->Enabled(), c.Previewing) << "the preview goes on, or stays stopped";
        EXPECT_TRUE(form->VideoFormats1->Item(0).Checked()) << "a page that sets no format leaves the check";
        CloseForm();
    }
}

// A page that sets another picture format on the camera (the virtual camera's page has no such
// control: the test sets it on the camera's pin while the frame is open, as such a page would).
// The Video Formats check follows a format the pages set, and only then: a format the user
// picked for the next Start stays checked when the pages leave the format alone.
TEST_F(PropertiesTest, VideoFormatsCheckFollowsAFormatSetWhileThePagesAreOpen) {
    struct Case {
        const char* Name;
        int Picked;        // the format item picked before (the preview keeps the first one)
        int SetWhileOpen;  // the entry set on the pin while the frame is open; -1: none
        int CheckedAfter;
    };
    const Case cases[] = {
        {"a page sets RGB24 320x240", 0, 2, 2},
        {"a page sets RGB32 160x120 over a pick waiting for Start", 1, 3, 3},
        {"no page sets a format: the pick waiting for Start stays", 3, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenWith(L"default");
        ASSERT_TRUE(form->Stop1->Enabled()) << "the camera's preview runs";
        UserClick(form->VideoFormats1->Item(c.Picked));

        FrameProbe seen;
        seen.Main = form->Handle();
        seen.Status = &form->StatusBar;
        HRESULT set = S_OK;
        if (c.SetWhileOpen >= 0)
            seen.WhileOpen = [&] {
                // The camera takes a format only while stopped: the page stops the stream, sets
                // the format and lets the stream go on.
                auto control =
                    capture::QueryInterface<IMediaControl>(form->CaptureGraph.GraphBuilder(), IID_IMediaControl);
                capture::TPinList pins(form->VideoSourceFilter.QueryBaseFilter());
                auto config = capture::QueryInterface<IAMStreamConfig>(pins.FirstWithDirection(PINDIR_OUTPUT),
                                                                       IID_IAMStreamConfig);
                control->Stop();
                set = config->SetFormat(form->VideoMediaTypes->Items(c.SetWhileOpen));
                control->Run();
            };
        probe = &seen;
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, ProbeFrame);
        UserClick(*form->VideoProperties1);
        KillTimer(nullptr, timer);
        probe = nullptr;

        EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});
        ASSERT_NE(seen.Frame, nullptr) << "no property frame was shown";
        EXPECT_FALSE(seen.GaveUp);
        ASSERT_EQ(set, S_OK) << "the camera took the format while running";
        EXPECT_EQ(form->VideoFormats1->Tag(), c.CheckedAfter);
        for (int i = 0; i < form->VideoFormats1->Count(); ++i)
            EXPECT_EQ(form->VideoFormats1->Item(i).Checked(), i == c.CheckedAfter) << "format item " << i;
        CloseForm();
    }
}

}  // namespace
