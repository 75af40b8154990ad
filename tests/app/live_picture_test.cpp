// TMainForm with the virtual devices, in real graphs: the menus discovery fills, the first
// camera's picture on the screen, device and format picks, Start and Stop, what the graph
// holds, a preview that keeps the window responsive, and the graph's error events.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device_set.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "keyboard_keys.h"
#include "main_form.h"
#include "main_form_fixture.h"
#include "menu_popup.h"
#include "message_pump.h"
#include "screen.h"
#include "time_factor.h"
#include "tolvi_devices/fixture_sets.h"
#include "tolvi_devices/registration.h"
#include "tolvi_devices/test_picture.h"

using namespace app;

using namespace tolvi::test;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

// The enabled flags of the File items, the timer and the graph.
struct CommandState {
    bool Start1, Start2, Stop1, Stop2, Timer, GraphActive;
    bool operator==(const CommandState&) const = default;
};
void PrintTo(const CommandState& s, std::ostream* out) {
    *out << "Start1 " << s.Start1 << ", Start2 " << s.Start2 << ", Stop1 " << s.Stop1 << ", Stop2 " << s.Stop2
         << ", Timer " << s.Timer << ", graph active " << s.GraphActive;
}
constexpr CommandState kInitial{false, true, false, true, false, false};
constexpr CommandState kStopped{true, true, false, false, false, false};
constexpr CommandState kRunning{false, false, true, true, true, true};

CommandState StateOf(TMainForm& form) {
    return {form.Start1->Enabled(), form.Start2->Enabled(), form.Stop1->Enabled(),
            form.Stop2->Enabled(),  form.Timer.Enabled(),   form.CaptureGraph.Active()};
}

std::wstring CameraName(const wchar_t* set, size_t index) {
    return tolvi::devices::FindFixtureSet(set)->devices[index].name;
}

std::vector<std::wstring> FilterNames(IGraphBuilder* graph) {
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(&filters);
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph) info.pGraph->Release();
        names.push_back(info.achName);
    }
    return names;
}

// The pin the renderer's input is connected to, null when it is not connected.
ComPtr<IPin> RendererPeer(TMainForm& form) {
    ComPtr<IPin> peer;
    const auto pins = PinsOf(form.Pipeline.Renderer().QueryBaseFilter());
    if (!pins.empty()) pins[0]->ConnectedTo(&peer);
    return peer;
}

struct PictureFormat {
    GUID Subtype;
    LONG Width, Height;
    bool operator==(const PictureFormat&) const = default;
};
void PrintTo(const PictureFormat& f, std::ostream* out) {
    *out << (f.Subtype == MEDIASUBTYPE_RGB24   ? "RGB24"
             : f.Subtype == MEDIASUBTYPE_RGB32 ? "RGB32"
                                               : "other")
         << " " << f.Width << "x" << f.Height;
}

// The media type of the renderer's connection.
std::optional<PictureFormat> RendererFormat(TMainForm& form) {
    const ComPtr<IPin> peer = RendererPeer(form);
    AM_MEDIA_TYPE mt{};
    if (!peer || FAILED(peer->ConnectionMediaType(&mt))) return std::nullopt;
    std::optional<PictureFormat> format;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        format = PictureFormat{mt.subtype, info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight)};
    }
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    return format;
}

RECT ScreenRectOf(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// The frame number the camera's picture shows in the picture control, read from the screen.
std::optional<std::uint32_t> FrameNumberOnScreen(TMainForm& form) {
    const ScreenPixels shot = CaptureScreen(ScreenRectOf(form.VideoWindow.Handle()));
    std::vector<BYTE> rgb;
    rgb.reserve(shot.pixels.size() * 3);
    for (std::uint32_t pixel : shot.pixels) {
        rgb.push_back(static_cast<BYTE>(pixel >> 16));
        rgb.push_back(static_cast<BYTE>(pixel >> 8));
        rgb.push_back(static_cast<BYTE>(pixel));
    }
    if (shot.width <= 0 || shot.height <= 0) return std::nullopt;
    return tolvi::devices::ReadFrameNumber(rgb.data(), shot.width, shot.height, shot.width * 3);
}

// The picture is shown when its frame number can be read, and moves when the number grows.
::testing::AssertionResult PictureShowsAndMoves(TMainForm& form) {
    std::optional<std::uint32_t> first;
    const ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (!first && GetTickCount64() < limit) {
        PumpFor(100);
        first = FrameNumberOnScreen(form);
    }
    if (!first) return ::testing::AssertionFailure() << "no frame number on the screen";
    PumpFor(600);
    const std::optional<std::uint32_t> later = FrameNumberOnScreen(form);
    if (!later || *later <= *first)
        return ::testing::AssertionFailure() << "the frame number did not grow from " << *first;
    return ::testing::AssertionSuccess() << "frames " << *first << " then " << *later;
}

class LivePicture : public FormOverDeviceSet {
protected:
    std::vector<std::wstring> ErrorTexts() {
        std::vector<std::wstring> texts;
        for (const RecordedError& error : recorder.TakeErrors()) {
            EXPECT_EQ(error.Caption, L"Tolvi1.0");
            texts.push_back(error.Text);
        }
        return texts;
    }
};

using Texts = std::vector<std::wstring>;

struct DiscoveryCase {
    const wchar_t* Set;
    Texts Cameras;
    Texts Microphones;
    Texts Errors;
    CommandState State;
};

TEST_F(LivePicture, DiscoveryFillsTheMenusAndPreviewsTheFirstCamera) {
    const std::wstring longName = CameraName(L"camera-long-name", 0);
    ASSERT_GT(longName.size(), 255u);
    // The broken camera is reported and left unchecked, the graph released, Start enabled.
    const std::wstring brokenCamera =
        L"Cannot open the camera Tolvi Broken Camera: the system gives no reason ($80040154).";
    const DiscoveryCase cases[] = {
        {L"two-cameras-one-mic", {L"Tolvi Camera A", L"Tolvi Camera B"}, {L"Tolvi Microphone"}, {}, kRunning},
        {L"none", {}, {}, {}, kInitial},
        {L"camera-long-name", {longName.substr(0, 255)}, {}, {}, kRunning},
        {L"cameras-same-name", {L"Tolvi Twin Camera", L"Tolvi Twin Camera"}, {}, {}, kRunning},
        {L"camera-fails-to-bind", {L"Tolvi Broken Camera", L"Tolvi Camera"}, {}, {brokenCamera}, kStopped},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(Utf8(c.Set));
        Open(c.Set);
        const bool previewing = c.State == kRunning;
        EXPECT_EQ(ErrorTexts(), c.Errors);
        EXPECT_EQ(StateOf(*form), c.State);

        // The cameras, then the separator and "Properties...".
        const int cameras = static_cast<int>(c.Cameras.size());
        ASSERT_EQ(form->Video1->Count(), cameras + 2);
        EXPECT_EQ(&form->Video1->Item(cameras), form->N18);
        EXPECT_EQ(&form->Video1->Item(cameras + 1), form->VideoProperties1);
        EXPECT_EQ(form->Video1->Tag(), 0);
        for (int i = 0; i < cameras; ++i) {
            const forms::MenuItem& item = form->Video1->Item(i);
            EXPECT_EQ(item.Name(), L"Video_sub_" + std::to_wstring(i));
            EXPECT_EQ(item.Tag(), i);
            EXPECT_EQ(item.Caption(), c.Cameras[i]);
            EXPECT_EQ(item.Checked(), previewing && i == 0) << "camera " << i;
            EXPECT_TRUE(item.OnClick.target<TMainForm::BoundClick>()->Method == &TMainForm::Video1SubClick);
        }
        // Until the Audio menu is first opened it holds "<none>" alone, checked: the sound
        // devices are listed as it opens, once.
        ASSERT_EQ(form->Audio1->Count(), 3);
        EXPECT_TRUE(form->Audio1->Item(0).Checked());
        const auto openAudioMenu = [this] {
            SendMessageW(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(form->Audio1->SubmenuHandle()), 0);
        };
        openAudioMenu();
        const int audioItems = static_cast<int>(c.Microphones.size()) + 1;
        const forms::MenuItem* lastListed = &form->Audio1->Item(audioItems - 1);
        openAudioMenu();
        EXPECT_EQ(&form->Audio1->Item(audioItems - 1), lastListed) << "listed once, not again at each opening";
        ASSERT_EQ(form->Audio1->Count(), audioItems + 2);
        EXPECT_EQ(&form->Audio1->Item(audioItems), form->N19);
        EXPECT_EQ(&form->Audio1->Item(audioItems + 1), form->AudioProperties1);
        EXPECT_EQ(form->Audio1->Tag(), 0);
        for (int i = 0; i < audioItems; ++i) {
            const forms::MenuItem& item = form->Audio1->Item(i);
            EXPECT_EQ(item.Name(), i == 0 ? L"Audio_sub_none" : L"Audio_sub_" + std::to_wstring(i - 1));
            EXPECT_EQ(item.Tag(), i);
            EXPECT_EQ(item.Caption(), i == 0 ? L"<none>" : c.Microphones[i - 1]);
            EXPECT_EQ(item.Checked(), i == 0);
            EXPECT_TRUE(item.OnClick.target<TMainForm::BoundClick>()->Method == &TMainForm::Audio1SubClick);
        }

        // The camera's formats, the first checked; none when nothing was picked.
        ASSERT_TRUE(form->SysDevEnum && form->VideoMediaTypes && form->AudioMediaTypes);
        ASSERT_EQ(form->VideoFormats1->Count(), previewing ? 4 : 0);
        EXPECT_EQ(form->VideoMediaTypes->Count(), form->VideoFormats1->Count());
        if (previewing) {
            const forms::MenuItem& first = form->VideoFormats1->Item(0);
            EXPECT_EQ(first.Name(), L"VideoFormats1_sub_0");
            EXPECT_EQ(first.Caption(), L"Major Type: Video - Sub Type: RGB24 Format: VideoInfo RGB 640X480, 24 bits");
            EXPECT_TRUE(first.Checked());
            EXPECT_FALSE(form->VideoFormats1->Item(1).Checked());
            EXPECT_EQ(form->VideoSourceFilter.BaseFilter.DisplayName(),
                      DevicesIn(CLSID_VideoInputDeviceCategory)[0].display_name);
        }
        form.reset();
    }
}

TEST_F(LivePicture, FirstCamerasPictureIsOnTheScreenAndMoving) {
    Open(L"default");
    ASSERT_EQ(StateOf(*form), kRunning);
    EXPECT_TRUE(PictureShowsAndMoves(*form));
    EXPECT_GT(NonBlackShare(CaptureScreen(ScreenRectOf(form->VideoWindow.Handle()))), 0.5);
}

TEST_F(LivePicture, PickingAnotherCameraStopsThePreviewAndStartPreviewsTheNewOne) {
    Open(L"two-cameras-one-mic");
    ASSERT_EQ(StateOf(*form), kRunning);
    Pick(form->VideoFormats1->Item(2));

    Pick(form->Video1->Item(1));
    CommandState stoppedTimerTicking = kStopped;
    stoppedTimerTicking.Timer = true;  // a device pick leaves the timer alone
    EXPECT_EQ(StateOf(*form), stoppedTimerTicking);
    EXPECT_EQ(form->Video1->Tag(), 1);
    EXPECT_FALSE(form->Video1->Item(0).Checked());
    EXPECT_TRUE(form->Video1->Item(1).Checked());
    EXPECT_EQ(form->VideoFormats1->Tag(), 0);
    ASSERT_EQ(form->VideoFormats1->Count(), 4);
    EXPECT_TRUE(form->VideoFormats1->Item(0).Checked());
    EXPECT_FALSE(form->VideoFormats1->Item(2).Checked());
    EXPECT_EQ(form->VideoSourceFilter.BaseFilter.DisplayName(),
              DevicesIn(CLSID_VideoInputDeviceCategory)[1].display_name);

    Pick(form->Start1);
    EXPECT_EQ(StateOf(*form), kRunning);
    EXPECT_EQ(RendererFormat(*form), (PictureFormat{MEDIASUBTYPE_RGB24, 640, 480}));
    EXPECT_TRUE(PictureShowsAndMoves(*form));
}

// Also for a capture card that lists an input pin first: its formats are those of its first
// output pin, listed and set by Start like a camera's.
TEST_F(LivePicture, APickedFormatIsUsedFromTheNextStart) {
    // The default camera has five more formats after the four: RGB24 1280 x 720, MJPG 640 x 480
    // and 1280 x 720, RGB24 and MJPG 1920 x 1080.
    for (const auto& [set, formats] : {std::pair{L"default", 9}, std::pair{L"camera-input-first", 4}}) {
        SCOPED_TRACE(Utf8(set));
        Open(set);
        const PictureFormat first{MEDIASUBTYPE_RGB24, 640, 480};
        ASSERT_EQ(RendererFormat(*form), first);
        ASSERT_EQ(form->VideoFormats1->Count(), formats);
        EXPECT_EQ(form->VideoFormats1->Item(3).Caption(),
                  L"Major Type: Video - Sub Type: RGB32 Format: VideoInfo RGB 160X120, 32 bits");

        Pick(form->VideoFormats1->Item(3));  // RGB32 160x120
        EXPECT_EQ(form->VideoFormats1->Tag(), 3);
        EXPECT_FALSE(form->VideoFormats1->Item(0).Checked());
        EXPECT_TRUE(form->VideoFormats1->Item(3).Checked());
        EXPECT_EQ(RendererFormat(*form), first) << "the running preview keeps its format";
        EXPECT_EQ(StateOf(*form), kRunning);

        Pick(form->Stop1);
        Pick(form->Start1);
        EXPECT_EQ(RendererFormat(*form), (PictureFormat{MEDIASUBTYPE_RGB32, 160, 120}));
        EXPECT_TRUE(PictureShowsAndMoves(*form));
        form.reset();
    }
}

struct StateCase {
    const char* Name;
    const wchar_t* Set;
    std::function<void(TMainForm&)> Act;
    CommandState Expected;
    Texts Errors;
};

TEST_F(LivePicture, StartAndStopFollowTheStateTable) {
    // A format index outside the list stands for a Start that fails half-way (the default
    // camera lists nine formats).
    auto failedStart = [](TMainForm& f) {
        Pick(f.Stop1);
        f.VideoFormats1->SetTag(f.VideoFormats1->Count());
        Pick(f.Start1);
    };
    CommandState failedFromStopped = kStopped;
    failedFromStopped.GraphActive = true;
    const StateCase cases[] = {
        {"Stop from the context menu in the initial state", L"none", [](TMainForm& f) { Pick(f.Stop2); }, kStopped, {}},
        {"Start from the context menu in the initial state",
         L"none",
         [](TMainForm& f) { Pick(f.Start2); },
         kRunning,
         {}},
        {"the main menu's Start stays disabled without a camera",
         L"none",
         [](TMainForm& f) { Pick(f.Start1); },
         kInitial,
         {}},
        {"Stop while running", L"default", [](TMainForm& f) { Pick(f.Stop1); }, kStopped, {}},
        {"Stop from the context menu, then Start",
         L"default",
         [](TMainForm& f) {
             Pick(f.Stop2);
             Pick(f.Start1);
         },
         kRunning,
         {}},
        {"Start while running does nothing",
         L"default",
         [](TMainForm& f) {
             Pick(f.Start1);
             Pick(f.Start2);
         },
         kRunning,
         {}},
        {"a failed Start leaves the items and the timer",
         L"default",
         failedStart,
         failedFromStopped,
         {L"List index out of bounds (9)."}},
        {"Start after a failed Start",
         L"default",
         [&](TMainForm& f) {
             failedStart(f);
             f.VideoFormats1->SetTag(0);
             Pick(f.Start1);
         },
         kRunning,
         {L"List index out of bounds (9)."}},
        {"Start of a camera that cannot be bound",
         L"camera-fails-to-bind",
         [](TMainForm& f) { Pick(f.Start2); },
         kStopped,
         {L"Cannot open the camera Tolvi Broken Camera: the system gives no reason ($80040154).",
          L"No camera is open: pick one in the Video menu."}},
        {"Stop after that",
         L"camera-fails-to-bind",
         [](TMainForm& f) { Pick(f.Stop2); },
         kStopped,
         {L"Cannot open the camera Tolvi Broken Camera: the system gives no reason ($80040154)."}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.Set);
        c.Act(*form);
        EXPECT_EQ(StateOf(*form), c.Expected);
        EXPECT_EQ(ErrorTexts(), c.Errors);
        if (c.Expected == kRunning && form->VideoSourceFilter.FilterGraph()) {
            // Built afresh: one source, one renderer, and the picture moves.
            const auto names = FilterNames(form->CaptureGraph.GraphBuilder());
            EXPECT_EQ(std::count(names.begin(), names.end(), L"VideoSourceFilter"), 1);
            EXPECT_EQ(std::count(names.begin(), names.end(), L"VideoWindow"), 1);
            EXPECT_TRUE(PictureShowsAndMoves(*form));
        }
        form.reset();
    }
}

struct GraphCase {
    const wchar_t* Set;
    int Formats;              // items of Video Formats
    const wchar_t* PeerName;  // the pin the renderer's input is connected to
    bool PeerIsSmartTee;      // a tee the builder put behind a camera without a preview pin
};

TEST_F(LivePicture, TheGraphHoldsTheComponentsByNameAndThePreviewComesFromThePreviewStream) {
    const GraphCase cases[] = {
        {L"default", 9, nullptr, true},  // then RGB24 1280 x 720, MJPG 640 x 480 and 1280 x 720, 1920 x 1080
        {L"camera-preview-capture", 4, L"Preview", false},
        // The first pin is an input: the formats are those of the first output pin.
        {L"camera-input-first", 4, nullptr, true},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(Utf8(c.Set));
        Open(c.Set);
        ASSERT_EQ(StateOf(*form), kRunning);
        EXPECT_EQ(form->VideoFormats1->Count(), c.Formats);
        const auto names = FilterNames(form->CaptureGraph.GraphBuilder());
        EXPECT_EQ(std::count(names.begin(), names.end(), L"VideoWindow"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), L"VideoSourceFilter"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), L"AudioSourceFilter"), 0) << "no sound chosen";

        const ComPtr<IPin> mirrorOut = RendererPeer(*form);
        ASSERT_TRUE(mirrorOut) << "the renderer is connected";
        PIN_INFO mirrorInfo{};
        mirrorOut->QueryPinInfo(&mirrorInfo);
        ComPtr<IBaseFilter> mirror(mirrorInfo.pFilter);  // not Attach: MinGW's adds a reference
        if (mirrorInfo.pFilter) mirrorInfo.pFilter->Release();
        EXPECT_EQ(mirror.Get(), static_cast<IBaseFilter*>(form->Pipeline.Mirror().Filter().Get()))
            << "the preview goes through the mirror filter";
        // What feeds the mirror is the preview stream.
        ComPtr<IPin> peer;
        const auto mirrorPins = PinsOf(mirror.Get());
        ASSERT_FALSE(mirrorPins.empty());
        ASSERT_EQ(mirrorPins[0]->ConnectedTo(&peer), S_OK);
        PIN_INFO info{};
        peer->QueryPinInfo(&info);
        ComPtr<IBaseFilter> owner;
        owner.Attach(info.pFilter);
        CLSID owner_class{};
        owner->GetClassID(&owner_class);
        EXPECT_EQ(owner_class == CLSID_SmartTee, c.PeerIsSmartTee);
        if (c.PeerName) {
            EXPECT_EQ(std::wstring(info.achName), c.PeerName);
        }
        EXPECT_TRUE(PictureShowsAndMoves(*form));
        form.reset();
    }
}

TEST_F(LivePicture, PreviewKeepsTheWindowResponsive) {
    Open(L"default");
    ASSERT_EQ(StateOf(*form), kRunning);
    HWND picture = form->VideoWindow.Handle();
    HWND renderer = GetWindow(picture, GW_CHILD);
    ASSERT_TRUE(renderer) << "the renderer's window is inside the picture control";

    // Resizing the window resizes the picture.
    form->SetClientWidth(400);
    form->SetClientHeight(330);
    PumpFor(200);
    RECT pictureArea{}, rendererArea{};
    GetClientRect(picture, &pictureArea);
    GetWindowRect(renderer, &rendererArea);
    EXPECT_EQ(rendererArea.right - rendererArea.left, 400);
    EXPECT_EQ(rendererArea.bottom - rendererArea.top, pictureArea.bottom);
    EXPECT_TRUE(PictureShowsAndMoves(*form));

    // A right click on the picture opens the context menu; a press reaches the picture control.
    EXPECT_TRUE(WhileMenuIsOpen(
        [&] {
            SendMessageW(renderer, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
            SendMessageW(renderer, WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
            PumpFor(400);
        },
        [](HWND) {}))
        << "the context menu opened";
    std::vector<forms::MouseButton> presses;
    form->VideoWindow.OnMouseDown = [&](forms::MouseButton button, int x, int y) {
        presses.push_back(button);
        EXPECT_EQ(x, 50);
        EXPECT_EQ(y, 60);
    };
    SendMessageW(renderer, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 60));
    SendMessageW(renderer, WM_LBUTTONUP, 0, MAKELPARAM(50, 60));
    PumpFor(200);
    EXPECT_EQ(presses, std::vector<forms::MouseButton>{forms::MouseButton::Left});
}

// The renderer's window inside the picture may have the keyboard: Shift+F10 stays there and its
// default handling passes the request to the picture; the Menu key reaches the picture as the
// renderer's message drain.
TEST_F(LivePicture, KeyboardRequestInTheRenderersWindowOpensTheContextMenuAtThePicture) {
    Open(L"default");
    ASSERT_EQ(StateOf(*form), kRunning);
    HWND picture = form->VideoWindow.Handle();
    HWND renderer = GetWindow(picture, GW_CHILD);
    ASSERT_TRUE(renderer) << "the renderer's window is inside the picture control";
    POINT corner{0, 0};
    ClientToScreen(picture, &corner);
    for (const bool menuKey : {false, true}) {
        SCOPED_TRACE(menuKey ? "Menu key" : "Shift+F10");
        RECT menu{};
        HMENU opened = nullptr;
        ASSERT_TRUE(WhileMenuIsOpen(
            [&] {
                if (menuKey)
                    ReleaseMenuKey(renderer);
                else
                    PressShiftF10(renderer);
                PumpFor(400);
            },
            [&](HWND menuWindow) {
                GetWindowRect(menuWindow, &menu);
                opened = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
            }))
            << "the context menu opened";
        EXPECT_EQ(opened, form->PopupMenu1.Handle());
        EXPECT_EQ(menu.left, corner.x);
        EXPECT_EQ(menu.top, corner.y);
    }
}

// The graph is stopped before the error box opens: while it is open the status line stands
// still and the user may start again (from the tray icon's menu), which the old error does not
// stop once the box is closed.
TEST_F(LivePicture, AGraphErrorStopsTheGraphThenIsReportedOnce) {
    using tolvi::devices::DeviceFault;
    struct FaultCase {
        DeviceFault Fault;
        HRESULT Reported;
    };
    const FaultCase cases[] = {
        {DeviceFault::Lost, HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)},
        {DeviceFault::StreamError, tolvi::devices::kDeviceFaultError},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(tolvi::devices::DeviceFaultName(c.Fault));
        Open(L"default");
        ASSERT_EQ(StateOf(*form), kRunning);
        const std::wstring instance =
            tolvi::devices::InstanceFromDisplayName(form->VideoSourceFilter.BaseFilter.DisplayName());
        std::optional<CommandState> whileShown;
        std::optional<pipeline::RecordingSession::State> sessionWhileShown;
        recorder.WhileShown = [&](const std::wstring&) {
            if (whileShown) return;
            whileShown = StateOf(*form);
            sessionWhileShown = form->Pipeline.Session().Current();
            // The device back, Start from the tray icon's menu while the box is open.
            ASSERT_EQ(tolvi::devices::WriteDeviceFault(instance, DeviceFault::None), S_OK);
            Pick(form->Start2);
        };
        ASSERT_EQ(tolvi::devices::WriteDeviceFault(instance, c.Fault), S_OK);
        const ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(5000);
        while (!whileShown && GetTickCount64() < limit) PumpFor(100);
        ASSERT_TRUE(whileShown) << "no error was reported";
        EXPECT_EQ(*whileShown, kStopped) << "the graph is stopped before the box opens";
        EXPECT_EQ(*sessionWhileShown, pipeline::RecordingSession::State::Idle);
        recorder.WhileShown = nullptr;
        PumpFor(300);
        EXPECT_EQ(ErrorTexts(), Texts{capture::ErrorText(c.Reported)});
        EXPECT_EQ(StateOf(*form), kRunning) << "the preview started while the box was open goes on";
        EXPECT_EQ(form->Pipeline.Session().Current(), pipeline::RecordingSession::State::Previewing);
        EXPECT_TRUE(PictureShowsAndMoves(*form));
        form.reset();
    }
}

// A camera that cannot be opened, picked at the start or later from a running preview: the
// error names it and the reason, no camera is checked while none is attached, its formats are
// gone, and Start says that no camera is open until a camera that works is picked.
TEST_F(LivePicture, ACameraThatCannotBeOpenedIsNamedWithTheReasonAndLeavesNoCameraChecked) {
    const auto checkedCameras = [this] {
        int checked = 0;
        for (int i = 0; i < 2; ++i) checked += form->Video1->Item(i).Checked();
        return checked;
    };
    const std::wstring cannotOpen = L"Cannot open the camera Tolvi Broken Camera: ";
    const Texts noCamera{L"No camera is open: pick one in the Video menu."};
    Open(L"camera-fails-to-bind");
    for (const char* when : {"at the start", "picked while the other camera previews"}) {
        SCOPED_TRACE(when);
        if (std::string(when) != "at the start") {
            Pick(form->Video1->Item(1));
            Pick(form->Start1);
            ASSERT_EQ(StateOf(*form), kRunning);
            EXPECT_TRUE(form->Video1->Item(1).Checked());
            Pick(form->Video1->Item(0));
        }
        const Texts errors = ErrorTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(cannotOpen, 0), 0u) << Utf8(errors[0]);
        EXPECT_NE(errors[0].find(L"80040154"), std::wstring::npos) << "the reason: the class is not registered";
        EXPECT_EQ(checkedCameras(), 0);
        EXPECT_EQ(form->VideoFormats1->Count(), 0);
        EXPECT_FALSE(form->VideoProperties1->Enabled());
        CommandState stopped = kStopped;
        stopped.Timer = form->Timer.Enabled();  // a device pick leaves the timer alone
        EXPECT_EQ(StateOf(*form), stopped);

        Pick(form->Start1);
        EXPECT_EQ(ErrorTexts(), noCamera);
        Pick(form->Start2);
        EXPECT_EQ(ErrorTexts(), noCamera);
        EXPECT_FALSE(form->CaptureGraph.Active());
    }
    Pick(form->Video1->Item(1));
    Pick(form->Start1);
    EXPECT_EQ(StateOf(*form), kRunning);
    EXPECT_TRUE(PictureShowsAndMoves(*form));
    EXPECT_TRUE(ErrorTexts().empty());
}

}  // namespace
