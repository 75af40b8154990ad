// "Compression" in both File menus: the choice starts at "None" on every start and applies to
// the next recording; "MJPEG" records every frame as a JPEG from any of the camera's
// uncompressed formats; a camera's own MJPG format is previewed through the MJPEG Decompressor
// (the still picture decoded, at the camera's size) and recorded as it comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_form_test_util.h"
#include "dialog_driver.h"
#include "graph_filters.h"
#include "next_frame.h"
#include "time_factor.h"
#include "virtual_formats.h"
#include "tolvi_devices/registration.h"

#include <uuids.h>

using namespace app;

namespace {

using namespace app_test;
using tolvi::test::DialogDriver;
using tolvi::test::GraphHoldsClass;
using tolvi::test::GraphHoldsFilterNamed;
using tolvi::test::kGreyCodec;
using tolvi::test::kMjpgAt640x480;
using tolvi::test::kRgb24At320x240;
using tolvi::test::kRgb32At160x120;
using tolvi::test::kYuy2At640x480;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

std::vector<std::wstring> Captions(const forms::MenuItem& menu) {
    std::vector<std::wstring> captions;
    for (int i = 0; i < menu.Count(); ++i) captions.push_back(menu.Item(i).Caption());
    return captions;
}

class CompressionTest : public CaptureFormTest {
protected:
    void PickCompression(forms::MenuItem& menu, const std::wstring& caption) {
        OpenSubmenu(*form, menu);
        for (int i = 0; i < menu.Count(); ++i)
            if (menu.Item(i).Caption() == caption) return UserClick(menu.Item(i));
        ADD_FAILURE() << "no " << Utf8(caption) << " in the Compression menu";
    }
    static void ExpectChecked(const forms::MenuItem& menu, const std::wstring& caption) {
        for (int i = 0; i < menu.Count(); ++i)
            EXPECT_EQ(menu.Item(i).Checked(), menu.Item(i).Caption() == caption) << Utf8(menu.Item(i).Caption());
    }
    static void ExpectMjpegFile(const std::wstring& path, const char* size, bool sound) {
        ASSERT_TRUE(FileExists(path)) << Utf8(path);
        if (!tolvi::test::RunningUnderWine()) GTEST_SKIP() << "the checker runs through Wine";
        std::vector<std::string> options = {"--video",  size,   "--fps",           "30",           "--codec", "mjpeg",
                                            "--fourcc", "MJPG", "--frame-numbers", "--min-frames", "30"};
        if (sound) {
            for (const char* option : {"--audio", "--tone", "1000", "--sync", "--strict-sync"})
                options.push_back(option);
        }
        const auto result = tolvi::test::CheckAvi(path, options);
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.exit_code, 0) << result.output;
    }
};

TEST_F(CompressionTest, BothFileMenusEndWithTheChoiceWhichStartsAtNoneEveryStart) {
    OpenWith(L"default");
    for (forms::MenuItem* file : {form->File1, form->File2}) {
        SCOPED_TRACE(Utf8(file->Name()));
        const auto captions = Captions(*file);
        ASSERT_GE(captions.size(), 3u);
        EXPECT_EQ(captions[captions.size() - 1], L"Compression");
        EXPECT_EQ(captions[captions.size() - 2], L"-");
    }
    // MP4 (H.264) follows where an H.264 encoder can be made (the test prefix registers the test
    // encoders), then the installed compressors that take the picked format: Wine's own
    // (Cinepak, RLE, Video 1) take no camera format, the virtual devices' grey codec takes RGB24
    // only.
    for (forms::MenuItem* menu : {form->Compression1, form->Compression2}) {
        OpenSubmenu(*form, *menu);
        EXPECT_EQ(Captions(*menu), (std::vector<std::wstring>{L"None", L"MJPEG", L"MP4 (H.264)", kGreyCodec}));
        ExpectChecked(*menu, L"None");
    }
    UserClick(form->VideoFormats1->Item(kYuy2At640x480));
    OpenSubmenu(*form, *form->Compression1);
    EXPECT_EQ(Captions(*form->Compression1), (std::vector<std::wstring>{L"None", L"MJPEG", L"MP4 (H.264)"}));
    EXPECT_EQ(Captions(*form->Compression2), Captions(*form->Compression1)) << "either menu opened lists both";
    PickCompression(*form->Compression2, L"MJPEG");
    ExpectChecked(*form->Compression1, L"MJPEG");
    ExpectChecked(*form->Compression2, L"MJPEG");
    EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});

    CloseForm();
    OpenWith(L"default");
    ExpectChecked(*form->Compression1, L"None");
    ExpectChecked(*form->Compression2, L"None");
}

// From each uncompressed kind of picture, with sound; the preview keeps its own branch.
TEST_F(CompressionTest, MjpegRecordsEveryFrameAsAJpeg) {
    struct Case {
        int format;
        const char* size;
        bool sound;
    };
    for (const Case c : {Case{kRgb24At320x240, "320x240", true}, Case{kYuy2At640x480, "640x480", false}}) {
        SCOPED_TRACE(c.size);
        OpenWith(L"default");
        UserClick(form->VideoFormats1->Item(c.format));
        if (c.sound) UserClick(form->Audio1->Item(1));
        PickCompression(*form->Compression1, L"MJPEG");
        const std::wstring path = FreshPath(std::wstring(L"mjpeg-") + std::to_wstring(c.format));
        StartCaptureInto(path);
        ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
        EXPECT_TRUE(GraphHoldsFilterNamed(form->CaptureGraph.GraphBuilder(), L"MJPEG"));
        PumpFor(2500);
        UserClick(*form->CaptureStop1);
        EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});
        ExpectMjpegFile(path, c.size, c.sound);
        CloseForm();
    }
}

// A camera's own MJPG: previewed through the MJPEG Decompressor, the still picture decoded at
// the camera's size, and recorded as the camera sends it whatever Compression says.
TEST_F(CompressionTest, ACamerasMjpgIsPreviewedDecodedAndRecordedAsItComes) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kMjpgAt640x480));
    UserClick(*form->Stop1);  // the format is used from the next Start
    UserClick(*form->Start1);
    ASSERT_TRUE(form->Stop1->Enabled());
    EXPECT_TRUE(GraphHoldsClass(form->CaptureGraph.GraphBuilder(), CLSID_MjpegDec));
    ASSERT_TRUE(form->Pipeline.Mirror().Filter() && form->Pipeline.Mirror().Filter()->InStream())
        << "the mirror is in the preview";
    EXPECT_TRUE(form->SavePicture1->Enabled());
    const auto frame = tolvi::test::NextFrameOf(*form->Pipeline.Mirror().Filter().Get(), 2000);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->Layout.Width, 640);
    EXPECT_EQ(frame->Layout.Height, 480);

    PickCompression(*form->Compression1, L"MJPEG");
    const std::wstring path = FreshPath(L"camera-mjpg");
    StartCaptureInto(path);
    ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
    EXPECT_FALSE(GraphHoldsFilterNamed(form->CaptureGraph.GraphBuilder(), L"MJPEG")) << "compressed twice";
    PumpFor(2500);
    UserClick(*form->CaptureStop1);
    EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});
    ExpectMjpegFile(path, "640x480", false);
}

// An installed compressor picked: Start puts the system's filter for it between the camera and
// the multiplexer. When it refuses the picked format at Start, the box names it and the format,
// nothing is recorded, and the preview goes on.
TEST_F(CompressionTest, AnInstalledCompressorRecordsOrRefusesThePictureFormat) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    PickCompression(*form->Compression1, kGreyCodec);
    ExpectChecked(*form->Compression2, kGreyCodec);
    const std::wstring path = FreshPath(L"grey-codec");
    StartCaptureInto(path);
    ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
    EXPECT_TRUE(GraphHoldsFilterNamed(form->CaptureGraph.GraphBuilder(), kGreyCodec));
    PumpFor(2500);
    UserClick(*form->CaptureStop1);
    EXPECT_EQ(TakeErrorTexts(), std::vector<std::wstring>{});
    ASSERT_TRUE(FileExists(path));
    if (tolvi::test::RunningUnderWine()) {
        const auto result = tolvi::test::CheckAvi(path, {"--video", "320x240", "--fps", "30", "--fourcc", "Y800",
                                                         "--pix-fmt", "gray", "--frame-numbers", "--min-frames", "30"});
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.exit_code, 0) << result.output;
    }

    // The chosen one stays listed and checked when the format picked later is one it refuses.
    UserClick(form->VideoFormats1->Item(kRgb32At160x120));
    OpenSubmenu(*form, *form->Compression2);
    EXPECT_EQ(Captions(*form->Compression2),
              (std::vector<std::wstring>{L"None", L"MJPEG", L"MP4 (H.264)", kGreyCodec}));
    ExpectChecked(*form->Compression2, kGreyCodec);
    const std::wstring refused = FreshPath(L"grey-codec-refused");
    StartCaptureInto(refused);
    EXPECT_EQ(
        TakeErrorTexts(),
        std::vector<std::wstring>{
            L"Cannot record with the compressor Tolvi Grey Codec: it does not take the picture format RGB32 160X120."});
    EXPECT_TRUE(form->Stop1->Enabled()) << "the preview goes on";
    EXPECT_FALSE(FileExists(refused)) << "nothing was recorded";
    PumpFor(1300);
    EXPECT_EQ(form->StatusBar.SimpleText().find(L"Capture:"), std::wstring::npos) << "no recording is shown";
}

// The camera lost while its frames are being compressed: the graph is stopped before the box
// opens, and the file is complete then, its JPEGs in order from the first.
TEST_F(CompressionTest, ACameraLostWhileCompressingLeavesACompleteFile) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    PickCompression(*form->Compression1, L"MJPEG");
    const std::wstring path = FreshPath(L"mjpeg-camera-lost");
    StartCaptureInto(path);
    PumpFor(2300);
    const std::wstring camera =
        tolvi::devices::InstanceFromDisplayName(form->VideoSourceFilter.BaseFilter.DisplayName());
    bool shown = false;
    recorder.WhileShown = [&](const std::wstring&) {
        if (shown) return;
        shown = true;
        EXPECT_FALSE(form->CaptureGraph.Active());
        ExpectMjpegFile(path, "320x240", false);
    };
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::Lost), S_OK);
    const ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (!shown && GetTickCount64() < limit) PumpFor(100);
    recorder.WhileShown = nullptr;
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::None), S_OK);
    ASSERT_TRUE(shown) << "the lost camera was not reported";
    EXPECT_EQ(TakeErrorTexts().size(), 1u);
}

}  // namespace
