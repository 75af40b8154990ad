// The camera's test picture drawn into a frame of each uncompressed format the program's
// picture work takes, with the rows' padding marked, and its frame number read back.
#pragma once

#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "filterkit/formats.h"
#include "frame_reader.h"
#include "media/picture/picture_layout.h"
#include "tolvi_devices/test_picture.h"

namespace media_test {

using tolvi::media::PictureLayout;
using tolvi::media::PixelFormat;

constexpr std::uint32_t kFrame = 0x1235;  // asymmetric: its mirror image reads another number

inline std::uint32_t Reversed16(std::uint32_t n) {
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

inline const FormatCase kFormats[] = {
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

inline TestFrame DrawFrame(const FormatCase& c, std::uint32_t number) {
    TestFrame frame{filterkit::MakeVideoType(c.Subtype, c.Width, c.Height, c.Bits, 333333), {}, {}};
    const auto layout = tolvi::media::LayoutOfType(frame.Type.Get());
    EXPECT_TRUE(layout.has_value());
    frame.Layout = *layout;
    frame.Pixels.assign(frame.Layout.FrameBytes(), 0);
    tolvi::devices::DrawTestPicture({c.Width, c.Height, c.Subtype, frame.Layout.Stride}, number, frame.Pixels.data());
    const int used = c.Format == PixelFormat::Yuy2 ? c.Width * 2 : c.Width * c.Bits / 8;
    for (int y = 0; y < frame.Layout.Height; ++y)
        for (int x = used; x < frame.Layout.Stride; ++x) frame.Pixels[y * frame.Layout.Stride + x] = kPaddingMarker;
    return frame;
}

inline std::optional<std::uint32_t> NumberIn(const TestFrame& frame, const std::vector<std::uint8_t>& pixels) {
    return tolvi::test::FrameNumberOf(frame.Type.Get(), pixels.data(), static_cast<long>(pixels.size()));
}

}  // namespace media_test
