// The mirrored preview and Save Picture: the mirror's pixel work in each format, the picture
// file written through WIC and read back, and the mirror filter in the form's real preview
// graph with the virtual camera (each RGB format connects through it, the screen shows the
// picture mirrored while the frame handed to Save Picture stays as the camera sees it).
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>
#include <wincodec.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../capture/capture_test_util.h"
#include "../forms/error_recorder.h"
#include "filterkit/formats.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "frame_reader.h"
#include "main_form.h"
#include "media/picture/mirror_pixels.h"
#include "media/picture/png_file.h"
#include "screen.h"
#include "tolvi_devices/test_picture.h"

using namespace capture_test;
using namespace tolvi::test;
using namespace tolvi::media;

namespace {

constexpr std::uint32_t kFrame = 0x1235;  // asymmetric: its mirror image reads another number

std::uint32_t Reversed16(std::uint32_t n) {
    std::uint32_t r = 0;
    for (int bit = 0; bit < 16; ++bit) r |= ((n >> bit) & 1u) << (15 - bit);
    return r;
}

struct FormatCase {
    const char* Name;
    GUID Subtype;
    LONG Width, Height;
    WORD Bits;
    PixelFormat Format;
};

const FormatCase kFormats[] = {
    {"RGB24, odd width (padded rows)", MEDIASUBTYPE_RGB24, 161, 120, 24, PixelFormat::Rgb24},
    {"RGB32", MEDIASUBTYPE_RGB32, 160, 120, 32, PixelFormat::Rgb32},
    {"YUY2", MEDIASUBTYPE_YUY2, 160, 120, 16, PixelFormat::Yuy2},
};

// The camera's test picture in a format, its rows' padding filled with a marker.
struct TestFrame {
    filterkit::MediaType Type;
    PictureLayout Layout;
    std::vector<std::uint8_t> Pixels;
};

constexpr std::uint8_t kPaddingMarker = 0xA5;

TestFrame DrawFrame(const FormatCase& c, std::uint32_t number) {
    TestFrame frame{filterkit::MakeVideoType(c.Subtype, c.Width, c.Height, c.Bits, 333333), {}, {}};
    const auto layout = LayoutOfType(frame.Type.Get());
    EXPECT_TRUE(layout.has_value());
    frame.Layout = *layout;
    frame.Pixels.assign(frame.Layout.FrameBytes(), 0);
    tolvi::devices::DrawTestPicture({c.Width, c.Height, c.Subtype, frame.Layout.Stride}, number, frame.Pixels.data());
    const int used = c.Format == PixelFormat::Yuy2 ? c.Width * 2 : c.Width * c.Bits / 8;
    for (int y = 0; y < frame.Layout.Height; ++y)
        for (int x = used; x < frame.Layout.Stride; ++x) frame.Pixels[y * frame.Layout.Stride + x] = kPaddingMarker;
    return frame;
}

std::optional<std::uint32_t> NumberIn(const TestFrame& frame, const std::vector<std::uint8_t>& pixels) {
    return FrameNumberOf(frame.Type.Get(), pixels.data(), static_cast<long>(pixels.size()));
}

// The frame number in 24-bit BGR rows, top row first.
std::optional<std::uint32_t> NumberInBgr(std::vector<std::uint8_t> bgr, LONG width, LONG height) {
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    return tolvi::devices::ReadFrameNumber(bgr.data(), width, height, width * 3);
}

// What must land at column x of a mirrored row: for RGB the pixel from the mirrored column; for
// YUY2 the luma from the mirrored column and the chroma of the mirrored macropixel.
void ExpectRowsMirrored(const TestFrame& original, const std::vector<std::uint8_t>& mirrored) {
    const PictureLayout& l = original.Layout;
    int wrong = 0;
    for (int y = 0; y < l.Height; ++y) {
        const std::uint8_t* from = original.Pixels.data() + y * l.Stride;
        const std::uint8_t* to = mirrored.data() + y * l.Stride;
        for (int x = 0; x < l.Width; ++x) {
            const int m = l.Width - 1 - x;
            bool same = true;
            switch (l.Format) {
                case PixelFormat::Rgb24:
                    same = std::memcmp(to + 3 * x, from + 3 * m, 3) == 0;
                    break;
                case PixelFormat::Rgb32:
                    same = std::memcmp(to + 4 * x, from + 4 * m, 4) == 0;
                    break;
                case PixelFormat::Yuy2:
                    same = to[2 * x] == from[2 * m] && to[(x / 2) * 4 + 1] == from[(m / 2) * 4 + 1] &&
                           to[(x / 2) * 4 + 3] == from[(m / 2) * 4 + 3];
                    break;
            }
            wrong += !same;
        }
        const int used =
            l.Format == PixelFormat::Yuy2 ? l.Width * 2 : l.Width * (l.Format == PixelFormat::Rgb24 ? 3 : 4);
        for (int x = used; x < l.Stride; ++x) EXPECT_EQ(to[x], kPaddingMarker) << "padding of row " << y;
    }
    EXPECT_EQ(wrong, 0) << "pixels not at their mirrored place";
}

TEST(MirrorPixels, EveryFormatMirrorsInPlaceAndWhileCopyingAlike) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Name);
        const TestFrame original = DrawFrame(c, kFrame);
        ASSERT_EQ(NumberIn(original, original.Pixels), kFrame);

        std::vector<std::uint8_t> inPlace = original.Pixels;
        MirrorInPlace(inPlace.data(), original.Layout);
        ExpectRowsMirrored(original, inPlace);
        EXPECT_EQ(NumberIn(original, inPlace), Reversed16(kFrame)) << "the band reads right to left";

        std::vector<std::uint8_t> copied(original.Pixels.size(), 0);
        MirrorCopy(original.Pixels.data(), copied.data(), original.Layout);
        EXPECT_TRUE(copied == inPlace) << "the copy is the same picture as the one mirrored in place";

        MirrorInPlace(inPlace.data(), original.Layout);
        EXPECT_TRUE(inPlace == original.Pixels) << "mirrored twice is the original";
    }
}

TEST(PictureFile, RowsComeOutTopFirstAs24BitBgrInEveryFormat) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Name);
        const TestFrame frame = DrawFrame(c, kFrame);
        const std::vector<std::uint8_t> bgr = TopDownBgr24({frame.Layout, frame.Pixels});
        ASSERT_EQ(bgr.size(), static_cast<size_t>(c.Width * c.Height * 3));
        EXPECT_EQ(NumberInBgr(bgr, c.Width, c.Height), kFrame) << "the band is at the top, read left to right";
    }
}

std::wstring TempPicturePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"tolvi-picture-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

struct ReadBack {
    UINT Width = 0, Height = 0;
    GUID Container{};
    std::vector<std::uint8_t> Bgr;
};

// The picture file decoded by WIC (whatever encoder wrote it), as 24-bit BGR rows.
std::optional<ReadBack> ReadPicture(const std::wstring& path) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return std::nullopt;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder)))
        return std::nullopt;
    ReadBack result;
    decoder->GetContainerFormat(&result.Container);
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&result.Width, &result.Height)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    result.Bgr.resize(static_cast<size_t>(result.Width) * result.Height * 3);
    if (FAILED(
            converter->CopyPixels(nullptr, result.Width * 3, static_cast<UINT>(result.Bgr.size()), result.Bgr.data())))
        return std::nullopt;
    return result;
}

TEST(PictureFile, APngWrittenReadsBackAsTheSamePicture) {
    ComScope com;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Name);
        const TestFrame frame = DrawFrame(c, kFrame);
        const std::wstring path = TempPicturePath(L"written.png");
        ASSERT_EQ(ErrorOf([&] { WritePictureFile(path, {frame.Layout, frame.Pixels}); }), "(no error)");
        const std::optional<ReadBack> back = ReadPicture(path);
        DeleteFileW(path.c_str());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Container, GUID_ContainerFormatPng);
        EXPECT_EQ(back->Width, static_cast<UINT>(c.Width));
        EXPECT_EQ(back->Height, static_cast<UINT>(c.Height));
        EXPECT_TRUE(back->Bgr == TopDownBgr24({frame.Layout, frame.Pixels})) << "PNG keeps every pixel";
        EXPECT_EQ(NumberInBgr(back->Bgr, c.Width, c.Height), kFrame);
    }
}

TEST(PictureFile, AFolderThatCannotBeWrittenIsReportedWithThePathAndLeavesNoFile) {
    ComScope com;
    const TestFrame frame = DrawFrame(kFormats[0], kFrame);
    const std::wstring path = TempPicturePath(L"no-such-folder\\picture.png");
    const std::string error = ErrorOf([&] { WritePictureFile(path, {frame.Layout, frame.Pixels}); });
    EXPECT_EQ(error.rfind("Cannot save the picture to " + Narrow(path) + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("Cannot save the picture to " + Narrow(path) + ": ").size()) << "a reason follows";
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// --- the filter in the form's preview graph -------------------------------------------------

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
    for (int tries = 0; tries < 50 && !first; ++tries) {
        PumpFor(100);
        first = NumberOnScreen(form, mirrored);
    }
    if (!first) return ::testing::AssertionFailure() << "no frame number on the screen";
    std::optional<std::uint32_t> later;
    for (int tries = 0; tries < 30 && !(later && *later > *first); ++tries) {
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
    return NumberInBgr(TopDownBgr24(frame), frame.Layout.Width, frame.Layout.Height);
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
    ASSERT_TRUE(form->Mirror.Filter());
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
        EXPECT_FALSE(form->Mirror.Filter());
        Pick(form->Start1);
        ASSERT_TRUE(form->Mirror.Filter());
        EXPECT_TRUE(form->Mirror.Filter()->InStream());
        const ComPtr<IBaseFilter> before = FilterBeforeRenderer(*form);
        EXPECT_EQ(before.Get(), static_cast<IBaseFilter*>(form->Mirror.Filter().Get()))
            << "the renderer is fed by the mirror";
        // The Smart Tee hands its preview buffers over read-only (on Windows they are the
        // capture stream's own): the mirror must not write into them.
        EXPECT_FALSE(form->Mirror.Filter()->PassesAllocatorThrough())
            << "the tee's read-only buffers are mirrored into buffers of the filter's own";
        EXPECT_TRUE(form->SavePicture1->Enabled());

        EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
        const std::optional<CapturedFrame> frame = form->Mirror.Filter()->NextFrame(2000);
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
    ASSERT_TRUE(form->Mirror.Filter());
    EXPECT_TRUE(form->Mirror.Filter()->InStream());
    EXPECT_TRUE(form->Mirror.Filter()->PassesAllocatorThrough());
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true)) << "mirrored on the screen";
    const std::optional<CapturedFrame> frame = form->Mirror.Filter()->NextFrame(2000);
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
    ASSERT_TRUE(form->Mirror.Filter());
    EXPECT_TRUE(PictureMovesReading(*form, false));
    EXPECT_FALSE(form->Mirror.Filter()->HoldsBuffersOfItsOwn()) << "never mirrored";
    Pick(form->Mirror1);
    EXPECT_TRUE(PictureMovesReading(*form, true));
    EXPECT_TRUE(form->Mirror.Filter()->HoldsBuffersOfItsOwn()) << "mirrored frames are copied";
    const ComPtr<PreviewMirror> mirror = form->Mirror.Filter();
    Pick(form->Stop1);
    EXPECT_FALSE(mirror->HoldsBuffersOfItsOwn()) << "given back when the stream stops";
    Pick(form->Mirror1);
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(MirroredPreview, NoFrameComesFromAStoppedGraph) {
    const ComPtr<PreviewMirror> mirror = form->Mirror.Filter();
    ASSERT_TRUE(mirror);
    Pick(form->Stop1);
    EXPECT_FALSE(mirror->NextFrame(300).has_value());
}

}  // namespace
