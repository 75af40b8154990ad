// The cameras in the graphs the program builds with the capture graph builder: preview into
// the video renderer (through a Smart Tee when the camera has only a capture pin), shown in
// a window of ours, and capture into a renderer that checks frame numbers and times.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include "devices_test_util.h"
#include "sample_sink.h"
#include "screen.h"
#include "time_factor.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The picture control: a plain top-level window the video window is made a child of.
class PictureWindow {
public:
    PictureWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"TolviDevicesPreviewTest";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Preview", WS_POPUP | WS_VISIBLE, 40, 40, kWidth,
                                kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~PictureWindow() { DestroyWindow(hwnd_); }
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;
    HWND hwnd() const { return hwnd_; }
    RECT ScreenRect() const {
        RECT r{0, 0, kWidth, kHeight};
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

private:
    HWND hwnd_;
};

struct PreviewCase {
    const wchar_t* set;
    size_t camera;
    HRESULT preview_result;  // VFW_S_NOPREVIEWPIN: the builder put in a Smart Tee
};

const PreviewCase kCases[] = {
    {L"default", 0, VFW_S_NOPREVIEWPIN},
    {L"two-cameras-one-mic", 0, VFW_S_NOPREVIEWPIN},
    {L"two-cameras-one-mic", 1, VFW_S_NOPREVIEWPIN},
    {L"camera-input-first", 0, VFW_S_NOPREVIEWPIN},
    {L"camera-preview-capture", 0, S_OK},
    {L"mic-second-line-on", 0, VFW_S_NOPREVIEWPIN},
    {L"camera-fails-to-bind", 1, VFW_S_NOPREVIEWPIN},
    {L"camera-long-name", 0, VFW_S_NOPREVIEWPIN},
    {L"cameras-same-name", 0, VFW_S_NOPREVIEWPIN},
    {L"cameras-same-name", 1, VFW_S_NOPREVIEWPIN},
};

TEST(Preview, EveryCameraPreviewsItsMovingPictureAndCapturesNumberedFrames) {
    ComScope com;
    PictureWindow window;
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.set) + " camera " + std::to_string(c.camera));
        ASSERT_TRUE(RegisterSet(c.set));
        Graph g;
        auto camera = BindNth(CLSID_VideoInputDeviceCategory, c.camera);
        ASSERT_TRUE(camera);
        ASSERT_EQ(g.builder->AddFilter(camera.Get(), L"Camera"), S_OK);
        EXPECT_EQ(g.capture->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(), nullptr, nullptr),
                  c.preview_result);
        auto sink = SampleSink::Make(MEDIATYPE_Video);
        ASSERT_EQ(g.builder->AddFilter(sink.Get(), L"Capture sink"), S_OK);
        const HRESULT capture =
            g.capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, sink.Get());
        ASSERT_TRUE(SUCCEEDED(capture)) << HrText(capture);

        auto video = Query<IVideoWindow>(g.builder.Get(), IID_IVideoWindow);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->put_Owner(reinterpret_cast<OAHWND>(window.hwnd())), S_OK);
        EXPECT_EQ(video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
        EXPECT_EQ(video->SetWindowPosition(0, 0, kWidth, kHeight), S_OK);
        EXPECT_EQ(video->put_Visible(OATRUE), S_OK);

        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        PumpFor(1500);
        const auto first = CaptureScreen(window.ScreenRect());
        PumpFor(400);
        const auto second = CaptureScreen(window.ScreenRect());
        EXPECT_GT(NonBlackShare(first), 0.6) << "the picture is (mostly) black";
        EXPECT_GT(ChangedShare(first, second), 0.005) << "the picture does not move";

        // Thirty frames at least, numbered from 0 by the time they stand for: the numbers only
        // grow, and a stall of a loaded machine shows as a gap in them, which is allowed.
        PumpUntil([&] { return sink->Samples().size() >= 30; }, ScaledLimit(5000));
        g.control->Stop();
        const auto samples = sink->Samples();
        ASSERT_GE(samples.size(), 30u);
        for (size_t n = 0; n < samples.size(); ++n) {
            ASSERT_TRUE(samples[n].has_time && samples[n].frame_number) << "frame " << n;
            const std::uint32_t number = *samples[n].frame_number;
            if (n == 0) ASSERT_EQ(number, 0u);
            if (n > 0) ASSERT_GT(number, *samples[n - 1].frame_number);
            ASSERT_EQ(samples[n].start, static_cast<REFERENCE_TIME>(number) * 10000000 / 30) << "frame " << n;
        }
        video->put_Visible(OAFALSE);
        video->put_Owner(0);
    }
}

}  // namespace
