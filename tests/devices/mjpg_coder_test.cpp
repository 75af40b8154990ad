// The coder of the virtual camera's MJPG formats: what it codes, the imaging component (which
// the program, the stand-in MJPEG Decompressor and the tests decode with) reads back as the
// picture it was given, at the size its frame header declares, whatever the size; and a row of
// macroblocks is coded again wherever it differs from the one above it, were it by one pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "com_helpers.h"
#include "media/jpeg/jpeg_codec.h"
#include "media/jpeg/jpeg_frame_size.h"
#include "media/jpeg/row_reusing_jpeg_encoder.h"

using namespace tolvi::test;

namespace {

struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgr;  // top-down, width * 3 bytes a row
    std::uint8_t* At(int x, int y) { return &bgr[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Colour bars below a band of black and white blocks, as the camera's picture has them.
Picture Bands(int width, int height) {
    Picture p{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.At(x, y);
            if (y < height / 6) {
                px[0] = px[1] = px[2] = (x * 16 / width) % 2 ? 255 : 0;
            } else {
                const int bar = x * 7 / width + 1;
                px[0] = bar & 1 ? 191 : 0;
                px[1] = bar & 2 ? 191 : 0;
                px[2] = bar & 4 ? 191 : 0;
            }
        }
    }
    return p;
}

Picture Gradient(int width, int height) {
    Picture p{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.At(x, y);
            px[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            px[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            px[2] = static_cast<std::uint8_t>((x + y) % 256);
        }
    return p;
}

// The picture's bands with a white 4 x 4 dot at (x, y), far below the band's first rows.
Picture BandsWithDot(int width, int height, int x, int y) {
    Picture p = Bands(width, height);
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            std::uint8_t* px = p.At(x + dx, y + dy);
            px[0] = px[1] = px[2] = 255;
        }
    return p;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = squares / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(MjpgCoder, TheImagingComponentReadsBackWhatItCodes) {
    ComScope com(COINIT_MULTITHREADED);
    struct Case {
        const char* name;
        Picture picture;
    };
    const Case cases[] = {
        {"bands 1920 x 1080", Bands(1920, 1080)},
        {"bands 640 x 480", Bands(640, 480)},
        {"a gradient 333 x 101 (no whole macroblocks)", Gradient(333, 101)},
        {"a gradient 17 x 9", Gradient(17, 9)},
        {"one pixel", Gradient(1, 1)},
        {"bands with a dot in the last row of macroblocks", BandsWithDot(640, 480, 300, 470)},
    };
    tolvi::media::JpegDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture& p = c.picture;
        tolvi::media::RowReusingJpegEncoder encoder(p.width, p.height);
        const auto jpeg = encoder.Encode(p.bgr.data(), static_cast<size_t>(p.width) * 3);
        const auto declared = tolvi::media::ReadJpegFrameSize(jpeg.data(), jpeg.size());
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->Width, static_cast<std::uint32_t>(p.width));
        EXPECT_EQ(declared->Height, static_cast<std::uint32_t>(p.height));
        const auto decoded = decoder.Decode(jpeg.data(), jpeg.size());
        ASSERT_TRUE(decoded) << "the imaging component does not read it";
        ASSERT_EQ(decoded->Width, p.width);
        ASSERT_EQ(decoded->Height, p.height);
        EXPECT_GT(Psnr(decoded->Bgr, p.bgr), 28.0);
        // The coder codes the same picture the same way twice (it keeps a row between calls).
        EXPECT_EQ(encoder.Encode(p.bgr.data(), static_cast<size_t>(p.width) * 3), jpeg);
    }
    // The dot of the last case is there: its row of macroblocks was not taken for the one above.
    const Picture dotted = BandsWithDot(640, 480, 300, 470);
    tolvi::media::RowReusingJpegEncoder encoder(640, 480);
    const auto jpeg = encoder.Encode(dotted.bgr.data(), 640 * 3);
    const auto picture = decoder.Decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(picture);
    const std::uint8_t* dot = &picture->Bgr[(471u * 640 + 301) * 3];
    const std::uint8_t* bar = &picture->Bgr[(471u * 640 + 320) * 3];
    EXPECT_GT(dot[0] + dot[1] + dot[2], bar[0] + bar[1] + bar[2] + 150) << "the dot is missing";
}

}  // namespace
