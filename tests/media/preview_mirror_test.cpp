// The preview mirror in a graph of its own, without the form: the virtual camera's capture pin,
// the mirror, and a sink that keeps what reaches it. The camera's buffers are writable, so they
// are mirrored where they lie and the sink works with the camera's allocator.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "com_helpers.h"
#include "device_set.h"
#include "frame_reader.h"
#include "media/filters/preview_mirror.h"
#include "media/picture/mirror_pixels.h"
#include "message_pump.h"
#include "next_frame.h"
#include "sample_sink.h"

using namespace tolvi::test;
using namespace tolvi::media;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

// Waits, dispatching messages, until done says so; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        PumpFor(20);
    }
    return true;
}

// The camera, the mirror and the sink connected in a graph of their own.
struct MirrorGraph {
    std::atomic<bool> mirrored{false};
    ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ComPtr<IMediaControl> control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    ComPtr<IBaseFilter> camera;
    filterkit::ComPtr<PreviewMirror> mirror = MakePreviewMirror(mirrored);
    filterkit::ComPtr<SampleSink> sink = SampleSink::Make(MEDIATYPE_Video);

    MirrorGraph() {
        const auto cameras = DevicesIn(CLSID_VideoInputDeviceCategory);
        if (!cameras.empty()) Bind(cameras[0], camera);
    }
    ~MirrorGraph() {
        if (control) control->Stop();
    }
    HRESULT Connect() {
        if (!graph || !control || !camera || !mirror || !sink) return E_FAIL;
        HRESULT hr = graph->AddFilter(camera.Get(), L"Camera");
        if (SUCCEEDED(hr)) hr = graph->AddFilter(mirror.Get(), L"Mirror");
        if (SUCCEEDED(hr)) hr = graph->AddFilter(sink.Get(), L"Sink");
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(FirstPin(camera.Get(), PINDIR_OUTPUT).Get(),
                                      FirstPin(mirror.Get(), PINDIR_INPUT).Get(), nullptr);
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(FirstPin(mirror.Get(), PINDIR_OUTPUT).Get(),
                                      FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
        return hr;
    }
    // The frame the sink got last after a few more have come.
    std::vector<BYTE> FrameAfterAFew() {
        sink->Clear();
        EXPECT_TRUE(WaitUntil([&] { return sink->Samples().size() >= 3; }, 5000)) << "frames reach the sink";
        return sink->LastVideoFrame();
    }
    std::optional<std::uint32_t> NumberIn(const std::vector<BYTE>& frame) {
        return FrameNumberOf(sink->Connected().Get(), frame.data(), static_cast<long>(frame.size()));
    }
};

bool Near(std::optional<std::uint32_t> a, std::optional<std::uint32_t> b) {
    return a && b && std::abs(static_cast<long>(*a) - static_cast<long>(*b)) <= 100;
}

TEST(PreviewMirrorFilter, MirrorsTheCamerasFramesWhileAskedAndHandsOverTheCamerasOwn) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    MirrorGraph g;
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_TRUE(g.mirror->InStream());
    EXPECT_TRUE(g.mirror->PassesAllocatorThrough()) << "the camera's writable buffers are mirrored in place";
    const std::optional<PictureLayout> layout = LayoutOfType(g.sink->Connected().Get());
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(g.control->Run(), S_OK);

    const std::vector<BYTE> plain = g.FrameAfterAFew();
    const std::optional<std::uint32_t> plainNumber = g.NumberIn(plain);
    EXPECT_TRUE(plainNumber.has_value()) << "not mirrored: the number reads left to right";

    g.mirrored = true;
    std::vector<BYTE> mirrored = g.FrameAfterAFew();
    ASSERT_EQ(mirrored.size(), layout->FrameBytes());
    const std::optional<std::uint32_t> asShown = g.NumberIn(mirrored);
    MirrorInPlace(mirrored.data(), *layout);
    const std::optional<std::uint32_t> mirroredBack = g.NumberIn(mirrored);
    EXPECT_TRUE(Near(mirroredBack, plainNumber)) << "mirrored back, the frame is the camera's picture";
    EXPECT_NE(asShown, mirroredBack) << "the sink got it mirrored";

    const std::optional<CapturedFrame> handedOver = tolvi::test::NextFrameOf(*g.mirror.Get(), 2000);
    ASSERT_TRUE(handedOver.has_value());
    EXPECT_EQ(handedOver->Layout.Width, layout->Width);
    EXPECT_EQ(handedOver->Layout.Height, layout->Height);
    EXPECT_TRUE(Near(g.NumberIn(handedOver->Pixels), mirroredBack)) << "the frame handed over is not mirrored";

    g.mirrored = false;
    EXPECT_TRUE(Near(g.NumberIn(g.FrameAfterAFew()), mirroredBack)) << "off again: read left to right";
    EXPECT_FALSE(g.mirror->HoldsBuffersOfItsOwn()) << "in place: no buffers of its own";

    g.control->Stop();
    EXPECT_FALSE(tolvi::test::NextFrameOf(*g.mirror.Get(), 300).has_value()) << "no frame comes from a stopped graph";
}

}  // namespace
