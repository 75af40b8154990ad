// The mirror filter in the form's real preview graph with the virtual camera: each RGB format
// connects through it, the screen shows the picture mirrored while the frame handed to Save
// Picture stays as the camera sees it. (The mirror's pixel work and the picture file are
// tested in tests/media.)
#include <gtest/gtest.h>

#include <dshow.h>

#include <atomic>
#include <uuids.h>

#include <optional>
#include <string>
#include <vector>

#include "avi_output_folder.h"
#include "device_set.h"
#include "error_recorder.h"
#include "graph_filters.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "frame_reader.h"
#include "main_form.h"
#include "main_form_fixture.h"
#include "media/picture/png_file.h"
#include "message_pump.h"
#include "next_frame.h"
#include "dialog_driver.h"
#include "screen.h"
#include "time_factor.h"
#include "tolvi_devices/test_picture.h"

using namespace app;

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
    const auto pins = PinsOf(form.Pipeline.Renderer().QueryBaseFilter());
    if (pins.empty() || FAILED(pins[0]->ConnectedTo(&peer))) return nullptr;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    ComPtr<IBaseFilter> filter(info.pFilter);
    if (info.pFilter) info.pFilter->Release();
    return filter;
}

class MirroredPreview : public FormOverDeviceSet {
protected:
    void SetUp() override { Open(L"default"); }
};

struct RgbFormat {
    int Item;
    LONG Width, Height;
};

TEST_F(MirroredPreview, EachRgbFormatPreviewsThroughTheMirrorAndHandsOverTheFrameAsTheCameraSeesIt) {
    ASSERT_TRUE(form->Pipeline.Mirror().Filter());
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
        EXPECT_FALSE(form->Pipeline.Mirror().Filter());
        Pick(form->Start1);
        ASSERT_TRUE(form->Pipeline.Mirror().Filter());
        EXPECT_TRUE(form->Pipeline.Mirror().Filter()->InStream());
        const ComPtr<IBaseFilter> before = FilterBeforeRenderer(*form);
        EXPECT_EQ(before.Get(), static_cast<IBaseFilter*>(form->Pipeline.Mirror().Filter().Get()))
            << "the renderer is fed by the mirror";
        // The Smart Tee hands its preview buffers over read-only (on Windows they are the
        // capture stream's own): the mirror must not write into them.
        EXPECT_FALSE(form->Pipeline.Mirror().Filter()->PassesAllocatorThrough())
            << "the tee's read-only buffers are mirrored into buffers of the filter's own";
        EXPECT_TRUE(form->SavePicture1->Enabled());

        EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
        const std::optional<CapturedFrame> frame = NextFrameOf(*form->Pipeline.Mirror().Filter().Get(), 2000);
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

// "旋转" and "上下翻转": a quarter turn builds the preview again with the frame's sides swapped,
// and lasts across Stop, Start and a format pick; a flip is taken by the running graph. A
// recording under way goes on as it was built, and the next Start takes a pick made meanwhile.
TEST_F(MirroredPreview, RotationAndFlipShowAtOnceAndLastAcrossStartStopAndFormatPicks) {
    using Size = std::pair<int, int>;
    const auto frameSize = [&] {
        if (!form->Pipeline.Mirror().Filter()) return Size{};
        const auto frame = NextFrameOf(*form->Pipeline.Mirror().Filter().Get(), ScaledLimit(2000));
        return frame ? Size{frame->Layout.Width, frame->Layout.Height} : Size{};
    };
    const auto turning = [&] {
        return GraphHoldsFilterNamed(form->CaptureGraph.GraphBuilder(), L"PreviewOrientation");
    };
    // The feature's items, which the form keeps no field for.
    forms::MenuItem* const rotation0 = form->PopupMenu1.Items().Find(L"Rotation0");
    forms::MenuItem* const rotation90 = form->PopupMenu1.Items().Find(L"Rotation90");
    forms::MenuItem* const flip = form->PopupMenu1.Items().Find(L"FlipVertical1");
    ASSERT_TRUE(rotation0 && rotation90 && flip);
    ASSERT_TRUE(rotation0->Checked());
    EXPECT_FALSE(turning()) << "unturned, the graph is the one built without the filters";

    Pick(rotation90);
    EXPECT_TRUE(rotation90->Checked());
    EXPECT_FALSE(rotation0->Checked());
    EXPECT_EQ(frameSize(), (Size{480, 640}));
    Pick(&form->VideoFormats1->Item(2));
    Pick(form->Stop1);
    Pick(form->Start1);
    EXPECT_EQ(frameSize(), (Size{240, 320})) << "RGB24 320 x 240, turned";

    const ComPtr<PreviewMirror> mirror = form->Pipeline.Mirror().Filter();
    Pick(flip);
    EXPECT_TRUE(flip->Checked());
    EXPECT_EQ(form->Pipeline.Mirror().Filter().Get(), mirror.Get()) << "the running graph took the flip";

    const std::wstring path = AviOutputFolder(L"tolvi-rotation") + L"\\turned.avi";
    DeleteFileW(path.c_str());
    Pick(form->Stop1);
    form->Pipeline.Session().AskToRecord(path);
    Pick(form->Start1);
    ASSERT_EQ(form->Pipeline.Session().Current(), pipeline::RecordingSession::State::Recording);
    const ComPtr<PreviewMirror> recording = form->Pipeline.Mirror().Filter();
    Pick(rotation0);
    EXPECT_EQ(form->Pipeline.Session().Current(), pipeline::RecordingSession::State::Recording);
    EXPECT_EQ(form->Pipeline.Mirror().Filter().Get(), recording.Get()) << "the recording was not cut";
    EXPECT_EQ(frameSize(), (Size{240, 320})) << "the recording keeps its frame's size";
    Pick(form->Stop1);
    Pick(form->Start1);
    EXPECT_EQ(frameSize(), (Size{320, 240})) << "the next Start takes the pick";
    EXPECT_TRUE(turning()) << "still flipped";
    Pick(flip);
    EXPECT_FALSE(flip->Checked());
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(MirroredPreview, ACameraWithAPreviewPinIsMirroredInTheCamerasOwnBuffers) {
    // Its preview pin hands the filter writable buffers: they are mirrored where they lie and
    // passed on, and the renderer is given the camera's allocator.
    form.reset();
    ASSERT_TRUE(RegisterSet(L"camera-preview-capture"));
    form = forms::CreateMainForm<TMainForm>();
    ASSERT_TRUE(form->Pipeline.Mirror().Filter());
    EXPECT_TRUE(form->Pipeline.Mirror().Filter()->InStream());
    EXPECT_TRUE(form->Pipeline.Mirror().Filter()->PassesAllocatorThrough());
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
    const std::optional<CapturedFrame> frame = NextFrameOf(*form->Pipeline.Mirror().Filter().Get(), 2000);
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
    ASSERT_TRUE(form->Pipeline.Mirror().Filter());
    EXPECT_TRUE(PictureMovesReading(*form, false));
    EXPECT_FALSE(form->Pipeline.Mirror().Filter()->HoldsBuffersOfItsOwn()) << "never mirrored";
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true));
    EXPECT_TRUE(form->Pipeline.Mirror().Filter()->HoldsBuffersOfItsOwn()) << "mirrored frames are copied";
    const ComPtr<PreviewMirror> mirror = form->Pipeline.Mirror().Filter();
    Pick(form->Stop1);
    EXPECT_FALSE(mirror->HoldsBuffersOfItsOwn()) << "given back when the stream stops";
    Pick(form->Mirror1);
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(MirroredPreview, NoFrameComesFromAStoppedGraph) {
    const ComPtr<PreviewMirror> mirror = form->Pipeline.Mirror().Filter();
    ASSERT_TRUE(mirror);
    Pick(form->Stop1);
    EXPECT_FALSE(NextFrameOf(*mirror.Get(), 300).has_value());
}

std::wstring PicturePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tolvi-save-picture-" + name + L".png";
    DeleteFileW(path.c_str());
    return path;
}

// Pumps the thread's messages until done holds or the limit (scaled to the machine) passes.
template <class Done>
bool PumpUntil(Done done, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + tolvi::test::ScaledLimit(limitMs);
    while (!done() && GetTickCount64() < end) PumpFor(20);
    return done();
}

// Save Picture asks the mirror for the next frame and returns at once; the frame is written when
// it has come. Nothing waits on the window's thread, so whatever the window handles meanwhile
// cannot free the filter under a wait: here the graph is released by a Stop sent from another
// thread as the dialog closes (as a tray click's menu that dispatches a graph error would),
// with no frame coming (the graph paused), and the request ends with the error after its wait.
TEST_F(MirroredPreview, SavePictureWaitsOnNothingAndAGraphReleasedMeanwhileEndsTheRequest) {
    ASSERT_TRUE(form->SavePicture1->Enabled());
    const std::wstring written = PicturePath(L"written");
    {
        DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(written)});
        Pick(form->SavePicture1);
        ASSERT_EQ(driver.Finish(), "");
    }
    EXPECT_TRUE(form->PictureToSave.Awaiting()) << "the click returned with the frame still to come";
    EXPECT_EQ(GetFileAttributesW(written.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(PumpUntil([&] { return !form->PictureToSave.Awaiting(); }, 2000));
    EXPECT_NE(GetFileAttributesW(written.c_str()), INVALID_FILE_ATTRIBUTES) << "the frame that came is written";
    DeleteFileW(written.c_str());
    EXPECT_TRUE(recorder.TakeErrors().empty());

    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(form->CaptureGraph.GraphBuilder()->QueryInterface(IID_PPV_ARGS(&control)));
    ASSERT_HRESULT_SUCCEEDED(control->Pause());  // a live camera delivers nothing while paused
    const std::wstring refused = PicturePath(L"graph-released");
    const HWND window = form->Handle();
    const UINT stop = form->Stop1->CommandId();
    std::atomic<bool> stopped{false};
    const DialogDriver::Step confirm = DialogDriver::TypeFileNameAndConfirm(refused);
    {
        DialogDriver driver({[&](HWND dialog) {
            const std::string done = confirm(dialog);
            while (IsWindow(dialog)) Sleep(5);
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(stop, 0), 0, SMTO_NORMAL, 10000, &ignored);
            stopped = true;
            return done;
        }});
        Pick(form->SavePicture1);
        EXPECT_TRUE(PumpUntil([&] { return stopped.load(); }, 10000));
        ASSERT_EQ(driver.Finish(), "");
    }
    EXPECT_FALSE(form->CaptureGraph.Active()) << "the Stop released the graph and the mirror with it";
    EXPECT_FALSE(form->Pipeline.Mirror().Filter());
    std::vector<RecordedError> errors;
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (RecordedError& error : recorder.TakeErrors()) errors.push_back(std::move(error));
            return !errors.empty();
        },
        4000));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, L"Cannot save the picture to " + refused + L": no picture came from the camera.");
    EXPECT_FALSE(form->PictureToSave.Awaiting());
    EXPECT_EQ(GetFileAttributesW(refused.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
