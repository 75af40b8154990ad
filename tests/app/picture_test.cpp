// The mirror filter in the form's real preview graph with the virtual camera: each RGB format
// connects through it, the screen shows the picture mirrored while the frame handed to Save
// Picture stays as the camera sees it. (The mirror's pixel work and the picture file are
// tested in tests/media.)
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <optional>
#include <string>
#include <vector>

#include "device_set.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "frame_reader.h"
#include "main_form.h"
#include "media/picture/png_file.h"
#include "message_pump.h"
#include "screen.h"
#include "time_factor.h"
#include "tolvi_devices/test_picture.h"

using namespace tolvi::test;
using namespace tolvi::media;

namespace {

RECT ScreenRectOf(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// The frame number shown in the picture control, read left to right, or right to left for a
// mirrored picture.
std::optional<std::uint32_t> NumberOnScreen(TMainForm& form, bool mirrored) {
    const ScreenPixels shot = CaptureScreen(ScreenRectOf(form.VideoWindow.Handle()));
    if (shot.width <= 0 || shot.height <= 0) return std::nullopt;
    std::vector<BYTE> rgb;
    rgb.reserve(shot.pixels.size() * 3);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t pixel = shot.pixels[y * shot.width + (mirrored ? shot.width - 1 - x : x)];
            rgb.push_back(static_cast<BYTE>(pixel >> 16));
            rgb.push_back(static_cast<BYTE>(pixel >> 8));
            rgb.push_back(static_cast<BYTE>(pixel));
        }
    return tolvi::devices::ReadFrameNumber(rgb.data(), shot.width, shot.height, shot.width * 3);
}

// The picture moves when read in the given direction: the number grows, and by no more than
// the frames of the time between the readings (read the other way, the fast low bits would be
// the high ones and the number would leap).
::testing::AssertionResult PictureMovesReading(TMainForm& form, bool mirrored) {
    std::optional<std::uint32_t> first;
    ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (!first && GetTickCount64() < limit) {
        PumpFor(100);
        first = NumberOnScreen(form, mirrored);
    }
    if (!first) return ::testing::AssertionFailure() << "no frame number on the screen";
    std::optional<std::uint32_t> later;
    limit = GetTickCount64() + tolvi::test::ScaledLimit(3000);
    while (!(later && *later > *first) && GetTickCount64() < limit) {
        PumpFor(100);
        later = NumberOnScreen(form, mirrored);
    }
    if (!later || *later <= *first || *later - *first > 300)
        return ::testing::AssertionFailure()
               << "read " << (mirrored ? "right to left" : "left to right") << ", the number went from " << *first
               << " to " << (later ? std::to_string(*later) : "unreadable");
    return ::testing::AssertionSuccess() << *first << " then " << *later;
}

std::optional<std::uint32_t> NumberOf(const CapturedFrame& frame) {
    return FrameNumberOfBgrRows(TopDownBgr24(frame), frame.Layout.Width, frame.Layout.Height);
}

// The frame handed over reads, left to right, about the number the mirrored screen reads right
// to left (a mirrored frame would read as the number's bits reversed, thousands away).
::testing::AssertionResult FrameIsTheCamerasOwn(TMainForm& form, const CapturedFrame& frame) {
    const std::optional<std::uint32_t> number = NumberOf(frame);
    const std::optional<std::uint32_t> shown = NumberOnScreen(form, true);
    if (!number || !shown) return ::testing::AssertionFailure() << "a number is unreadable";
    const long apart = static_cast<long>(*number) - static_cast<long>(*shown);
    if (apart < -100 || apart > 100)
        return ::testing::AssertionFailure() << "the frame reads " << *number << ", the screen " << *shown;
    return ::testing::AssertionSuccess();
}

// The filter the renderer's input is connected to.
ComPtr<IBaseFilter> FilterBeforeRenderer(TMainForm& form) {
    ComPtr<IPin> peer;
    const auto pins = PinsOf(form.VideoRenderer.QueryBaseFilter());
    if (pins.empty() || FAILED(pins[0]->ConnectedTo(&peer))) return nullptr;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    ComPtr<IBaseFilter> filter(info.pFilter);
    if (info.pFilter) info.pFilter->Release();
    return filter;
}

class MirroredPreview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterSet(L"default"));
        forms::Application::Instance().SetTitle(L"Tolvi1.0");
        form = forms::CreateMainForm<TMainForm>();
    }
    void TearDown() override {
        form.reset();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Pick(forms::MenuItem* item) {
        forms::Guarded([item] { item->Click(); });
    }
    ComScope com;
    ErrorRecorder recorder;
    forms::FormPtr<TMainForm> form;
};

struct RgbFormat {
    int Item;
    LONG Width, Height;
};

TEST_F(MirroredPreview, EachRgbFormatPreviewsThroughTheMirrorAndHandsOverTheFrameAsTheCameraSeesIt) {
    ASSERT_TRUE(form->PreviewMirrorFilter);
    EXPECT_TRUE(form->SavePicture1->Enabled());
    EXPECT_TRUE(form->SavePicture2->Enabled());
    Pick(form->Mirror1);
    EXPECT_TRUE(form->Mirror1->Checked());
    for (const RgbFormat& f : {RgbFormat{0, 640, 480}, RgbFormat{2, 320, 240}, RgbFormat{3, 160, 120}}) {
        SCOPED_TRACE("format item " + std::to_string(f.Item));
        Pick(&form->VideoFormats1->Item(f.Item));
        Pick(form->Stop1);
        EXPECT_FALSE(form->SavePicture1->Enabled()) << "nothing previews after Stop";
        EXPECT_FALSE(form->SavePicture2->Enabled());
        EXPECT_FALSE(form->PreviewMirrorFilter);
        Pick(form->Start1);
        ASSERT_TRUE(form->PreviewMirrorFilter);
        EXPECT_TRUE(form->PreviewMirrorFilter->InStream());
        const ComPtr<IBaseFilter> before = FilterBeforeRenderer(*form);
        EXPECT_EQ(before.Get(), static_cast<IBaseFilter*>(form->PreviewMirrorFilter.Get()))
            << "the renderer is fed by the mirror";
        // The Smart Tee hands its preview buffers over read-only (on Windows they are the
        // capture stream's own): the mirror must not write into them.
        EXPECT_FALSE(form->PreviewMirrorFilter->PassesAllocatorThrough())
            << "the tee's read-only buffers are mirrored into buffers of the filter's own";
        EXPECT_TRUE(form->SavePicture1->Enabled());

        EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
        const std::optional<CapturedFrame> frame = form->PreviewMirrorFilter->NextFrame(2000);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->Layout.Width, f.Width);
        EXPECT_EQ(frame->Layout.Height, f.Height);
        EXPECT_TRUE(FrameIsTheCamerasOwn(*form, *frame)) << "the frame handed over is not mirrored";
    }
    Pick(form->Mirror1);
    EXPECT_FALSE(form->Mirror1->Checked());
    EXPECT_TRUE(PictureMovesReading(*form, false)) << "not mirrored once it is off";
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(MirroredPreview, ACameraWithAPreviewPinIsMirroredInTheCamerasOwnBuffers) {
    // Its preview pin hands the filter writable buffers: they are mirrored where they lie and
    // passed on, and the renderer is given the camera's allocator.
    form.reset();
    ASSERT_TRUE(RegisterSet(L"camera-preview-capture"));
    form = forms::CreateMainForm<TMainForm>();
    ASSERT_TRUE(form->PreviewMirrorFilter);
    EXPECT_TRUE(form->PreviewMirrorFilter->InStream());
    EXPECT_TRUE(form->PreviewMirrorFilter->PassesAllocatorThrough());
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
    const std::optional<CapturedFrame> frame = form->PreviewMirrorFilter->NextFrame(2000);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(FrameIsTheCamerasOwn(*form, *frame)) << "the frame handed over is taken before it is mirrored";
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, false));
    form.reset();
    ASSERT_TRUE(RegisterSet(L"default"));
}

TEST_F(MirroredPreview, FrameBuffersOfItsOwnAreTakenOnlyOnceAFrameIsMirrored) {
    // Behind the tee the mirror copies into buffers of its own; a preview that is never
    // mirrored must not hold that memory.
    ASSERT_TRUE(form->PreviewMirrorFilter);
    EXPECT_TRUE(PictureMovesReading(*form, false));
    EXPECT_FALSE(form->PreviewMirrorFilter->HoldsBuffersOfItsOwn()) << "never mirrored";
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true));
    EXPECT_TRUE(form->PreviewMirrorFilter->HoldsBuffersOfItsOwn()) << "mirrored frames are copied";
    const ComPtr<PreviewMirror> mirror = form->PreviewMirrorFilter;
    Pick(form->Stop1);
    EXPECT_FALSE(mirror->HoldsBuffersOfItsOwn()) << "given back when the stream stops";
    Pick(form->Mirror1);
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(MirroredPreview, NoFrameComesFromAStoppedGraph) {
    const ComPtr<PreviewMirror> mirror = form->PreviewMirrorFilter;
    ASSERT_TRUE(mirror);
    Pick(form->Stop1);
    EXPECT_FALSE(mirror->NextFrame(300).has_value());
}

}  // namespace
