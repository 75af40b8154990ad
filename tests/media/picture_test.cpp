// The picture work that needs no system component: the layout read from a video type, the
// mirror's pixel work in each format, and the rows a picture file is written from.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "filterkit/formats.h"
#include "frame_reader.h"
#include "media/picture/mirror_pixels.h"
#include "media/picture/picture_layout.h"
#include "media/picture/png_file.h"
#include "picture_frames.h"

using namespace media_test;
using namespace tolvi::media;
using tolvi::test::FrameNumberOfBgrRows;

namespace {

TEST(PictureLayout, ReadFromTheVideoInfoHeaderOfTheThreeFormatsOnly) {
    struct Case {
        const char* Name;
        GUID Subtype;
        LONG Width, Height;
        WORD Bits;
        std::optional<PictureLayout> Layout;
    };
    const Case cases[] = {
        {"RGB24, rows padded to 4 bytes, bottom-up", MEDIASUBTYPE_RGB24, 161, 120, 24,
         PictureLayout{PixelFormat::Rgb24, 161, 120, 484, true}},
        {"RGB24, negative height: top-down", MEDIASUBTYPE_RGB24, 160, -120, 24,
         PictureLayout{PixelFormat::Rgb24, 160, 120, 480, false}},
        {"RGB32", MEDIASUBTYPE_RGB32, 160, 120, 32, PictureLayout{PixelFormat::Rgb32, 160, 120, 640, true}},
        {"YUY2: always top-down", MEDIASUBTYPE_YUY2, 160, 120, 16,
         PictureLayout{PixelFormat::Yuy2, 160, 120, 320, false}},
        {"RGB24 subtype with 32 bits", MEDIASUBTYPE_RGB24, 160, 120, 32, std::nullopt},
        {"a palette format", MEDIASUBTYPE_RGB8, 160, 120, 8, std::nullopt},
        {"compressed", MEDIASUBTYPE_MJPG, 160, 120, 24, std::nullopt},
        {"no width", MEDIASUBTYPE_RGB24, 0, 120, 24, std::nullopt},
        {"no height", MEDIASUBTYPE_RGB24, 160, 0, 24, std::nullopt},
        {"wider than any frame", MEDIASUBTYPE_RGB24, 70000, 1, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const filterkit::MediaType type = filterkit::MakeVideoType(c.Subtype, c.Width, c.Height, c.Bits, 333333);
        const std::optional<PictureLayout> layout = LayoutOfType(type.Get());
        ASSERT_EQ(layout.has_value(), c.Layout.has_value());
        if (!layout) continue;
        EXPECT_EQ(layout->Format, c.Layout->Format);
        EXPECT_EQ(layout->Width, c.Layout->Width);
        EXPECT_EQ(layout->Height, c.Layout->Height);
        EXPECT_EQ(layout->Stride, c.Layout->Stride);
        EXPECT_EQ(layout->BottomUp, c.Layout->BottomUp);
    }
}

TEST(PictureLayout, ATypeWithoutAWholeVideoInfoHeaderHasNone) {
    filterkit::MediaType type = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 160, 120, 24, 333333);
    AM_MEDIA_TYPE shortBlock = type.Get();
    shortBlock.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    EXPECT_FALSE(LayoutOfType(shortBlock).has_value()) << "a block too short to hold the header";
    AM_MEDIA_TYPE noBlock = type.Get();
    noBlock.pbFormat = nullptr;
    EXPECT_FALSE(LayoutOfType(noBlock).has_value());
    AM_MEDIA_TYPE otherFormat = type.Get();
    otherFormat.formattype = FORMAT_VideoInfo2;
    EXPECT_FALSE(LayoutOfType(otherFormat).has_value());
    AM_MEDIA_TYPE sound = type.Get();
    sound.majortype = MEDIATYPE_Audio;
    EXPECT_FALSE(LayoutOfType(sound).has_value());
}

// Frame sizes in 64 bits: sizes a header may claim, up to the sides' limit of 65536 and a
// height of INT_MIN, never wrap, and a frame beyond what a sample holds has no layout.
TEST(PictureLayout, FramesAreSizedIn64BitsAndOnlyThoseASampleCanHoldHaveALayout) {
    struct SizeCase {
        const char* Name;
        GUID Subtype;
        LONG Width, Height;
        WORD Bits;
        std::uint64_t FrameBytes;
        bool HasLayout;
    };
    const SizeCase cases[] = {
        {"640 x 480 RGB24", MEDIASUBTYPE_RGB24, 640, 480, 24, 921600, true},
        {"top-down YUY2", MEDIASUBTYPE_YUY2, 640, -480, 16, 614400, true},
        {"16384 x 16384 RGB24, 768 MB", MEDIASUBTYPE_RGB24, 16384, 16384, 24, 805306368, true},
        {"65536 x 65536 RGB32, 16 GB", MEDIASUBTYPE_RGB32, 65536, 65536, 32, 17179869184ull, false},
        {"65536 x 8192 RGB32, 2 GB: one byte too many", MEDIASUBTYPE_RGB32, 65536, 8192, 32, 2147483648ull, false},
        {"height INT_MIN", MEDIASUBTYPE_RGB24, 640, std::numeric_limits<LONG>::min(), 24, 4123168604160ull, false},
        {"width INT_MIN", MEDIASUBTYPE_RGB24, std::numeric_limits<LONG>::min(), 480, 24, 3092376453120ull, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const filterkit::MediaType type = filterkit::MakeVideoType(c.Subtype, c.Width, c.Height, c.Bits, 333333);
        const BITMAPINFOHEADER* header = PictureHeaderOf(type.Get());
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(FrameBytesOf(*header), c.FrameBytes);
        const auto layout = LayoutOfType(type.Get());
        EXPECT_EQ(layout.has_value(), c.HasLayout);
        if (layout) {
            EXPECT_EQ(static_cast<std::uint64_t>(layout->FrameBytes()), c.FrameBytes);
        }
        EXPECT_EQ(FrameTooLarge(type.Get()).has_value(), c.FrameBytes > kMaxFrameBytes);
    }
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
        EXPECT_EQ(FrameNumberOfBgrRows(bgr, c.Width, c.Height), kFrame) << "the band is at the top, read left to right";
    }
}

}  // namespace
