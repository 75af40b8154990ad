// Camera pictures to NV12: BT.601 limited-range values of known colours in each source
// format, the rows of a bottom-up picture put top first, chroma averaged over its 2 x 2
// block (odd edges with themselves), and planes too small refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "media/mp4/nv12_conversion.h"

using namespace tolvi::mp4;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Nv12 {
    Bytes Luma, Chroma;
    int Width, Height;
    Nv12(int width, int height)
        : Luma(std::size_t(width * height), 0xEE),
          Chroma(std::size_t(2 * ((width + 1) / 2) * ((height + 1) / 2)), 0xEE),
          Width(width),
          Height(height) {}
    Nv12Target Target() { return {Luma, Width, Chroma, 2 * ((Width + 1) / 2)}; }
};

struct Colour {
    const char* Name;
    std::uint8_t R, G, B;
    std::uint8_t Y, Cb, Cr;
};
// The BT.601 studio-swing values of the colours (rounded).
constexpr Colour kColours[] = {
    {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128},  {"red", 255, 0, 0, 81, 90, 240},
    {"green", 0, 255, 0, 145, 54, 34},       {"blue", 0, 0, 255, 41, 240, 110}, {"grey", 128, 128, 128, 126, 128, 128},
};

// A picture of rows of whole colours in blue, green, red (and unused) bytes, stored top or
// bottom row first, each row padded to `stride`.
Bytes RgbRows(const std::vector<Colour>& rows, int width, int bytesPerPixel, int stride, bool bottomUp) {
    Bytes pixels(std::size_t(stride) * rows.size(), 0x55);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::size_t memoryRow = bottomUp ? rows.size() - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[memoryRow * std::size_t(stride) + std::size_t(x * bytesPerPixel)];
            p[0] = rows[y].B;
            p[1] = rows[y].G;
            p[2] = rows[y].R;
        }
    }
    return pixels;
}

TEST(Nv12Conversion, KnownColoursInRgb24AndRgb32) {
    for (const auto& colour : kColours) {
        for (auto [format, bytesPerPixel] : {std::pair{SourceFormat::Rgb24, 3}, {SourceFormat::Rgb32, 4}}) {
            SCOPED_TRACE(std::string(colour.Name) + (bytesPerPixel == 3 ? " RGB24" : " RGB32"));
            const int stride = (4 * bytesPerPixel + 3) & ~3;
            const Bytes pixels = RgbRows({colour, colour}, 4, bytesPerPixel, stride, true);
            Nv12 out(4, 2);
            ConvertToNv12({format, 4, 2, pixels, stride, true}, out.Target());
            EXPECT_EQ(out.Luma, Bytes(8, colour.Y));
            EXPECT_EQ(out.Chroma, (Bytes{colour.Cb, colour.Cr, colour.Cb, colour.Cr}));
        }
    }
}

TEST(Nv12Conversion, BottomUpRowsComeTopFirst) {
    const Colour& red = kColours[2];
    const Colour& blue = kColours[4];
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        const Bytes pixels = RgbRows({red, red, blue, blue}, 2, 3, 8, bottomUp);
        Nv12 out(2, 4);
        ConvertToNv12({SourceFormat::Rgb24, 2, 4, pixels, 8, bottomUp}, out.Target());
        EXPECT_EQ(out.Luma, (Bytes{81, 81, 81, 81, 41, 41, 41, 41}));
        EXPECT_EQ(out.Chroma, (Bytes{90, 240, 240, 110}));
    }
}

TEST(Nv12Conversion, ChromaIsTheAverageOfItsBlock) {
    // A 3 x 3 picture: the first block red above blue (half each), the right column and the
    // bottom row averaged with themselves.
    const Colour& red = kColours[2];
    const Colour& blue = kColours[4];
    const Colour& white = kColours[0];
    Bytes pixels(3 * 12, 0);
    const Colour grid[3][3] = {{red, red, white}, {blue, blue, white}, {white, white, white}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = &pixels[std::size_t(y * 12 + x * 3)];
            p[0] = grid[y][x].B;
            p[1] = grid[y][x].G;
            p[2] = grid[y][x].R;
        }
    Nv12 out(3, 3);
    ConvertToNv12({SourceFormat::Rgb24, 3, 3, pixels, 12, false}, out.Target());
    EXPECT_EQ(out.Luma, (Bytes{81, 81, 235, 41, 41, 235, 235, 235, 235}));
    // (127.5, 0, 127.5): Cb 165.1, Cr 174.9.
    EXPECT_EQ(out.Chroma, (Bytes{165, 175, 128, 128, 128, 128, 128, 128}));
}

TEST(Nv12Conversion, Yuy2KeepsLumaAndAveragesChromaOfRowPairs) {
    const Bytes pixels{10, 100, 20, 200, 30, 50, 40, 60,  //
                       11, 102, 21, 203, 31, 51, 41, 61};
    Nv12 out(4, 2);
    ConvertToNv12({SourceFormat::Yuy2, 4, 2, pixels, 8, false}, out.Target());
    EXPECT_EQ(out.Luma, (Bytes{10, 20, 30, 40, 11, 21, 31, 41}));
    EXPECT_EQ(out.Chroma, (Bytes{101, 202, 51, 61}));
}

TEST(Nv12Conversion, PlanesTooSmallAreRefusedUntouched) {
    const Bytes pixels(4 * 2 * 3, 0);
    struct Case {
        const char* Name;
        SourcePicture Source;
        int LumaBytes, ChromaBytes, LumaStride;
    };
    const Case cases[] = {
        {"source short", {SourceFormat::Rgb24, 4, 3, pixels, 12, true}, 12, 8, 4},
        {"source stride under a row", {SourceFormat::Rgb24, 4, 2, pixels, 11, true}, 8, 4, 4},
        {"luma short", {SourceFormat::Rgb24, 4, 2, pixels, 12, true}, 7, 4, 4},
        {"chroma short", {SourceFormat::Rgb24, 4, 2, pixels, 12, true}, 8, 3, 4},
        {"luma stride under a row", {SourceFormat::Rgb24, 4, 2, pixels, 12, true}, 8, 4, 3},
        {"odd YUY2 width", {SourceFormat::Yuy2, 3, 2, pixels, 8, false}, 6, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes luma(std::size_t(c.LumaBytes), 0xEE), chroma(std::size_t(c.ChromaBytes), 0xEE);
        EXPECT_THROW(ConvertToNv12(c.Source, {luma, c.LumaStride, chroma, 4}), std::invalid_argument);
        EXPECT_EQ(luma, Bytes(luma.size(), 0xEE));
        EXPECT_EQ(chroma, Bytes(chroma.size(), 0xEE));
    }
}

}  // namespace
