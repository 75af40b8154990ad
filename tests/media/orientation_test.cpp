// The orientation's pixel walk against a reference that turns a picture by quarter turns of a
// grid of pixels, for every orientation, both row orders and rows padded to 4 bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/picture/orientation.h"

using namespace tolvi::media;

namespace {

using Grid = std::vector<std::vector<std::array<std::uint8_t, 4>>>;  // [row from the top][column]

Grid QuarterTurnClockwise(const Grid& g) {
    const size_t h = g.size(), w = g[0].size();
    Grid turned(w, std::vector<std::array<std::uint8_t, 4>>(h));
    for (size_t r = 0; r < w; ++r)
        for (size_t c = 0; c < h; ++c) turned[r][c] = g[h - 1 - c][r];
    return turned;
}

Grid Reference(Grid g, Orientation o) {
    if (o.UpsideDown) std::reverse(g.begin(), g.end());
    for (int n = 0; n < static_cast<int>(o.Clockwise) / 90; ++n) g = QuarterTurnClockwise(g);
    return g;
}

int BytesPerPixel(PixelFormat f) { return f == PixelFormat::Rgb24 ? 3 : 4; }

std::uint8_t* PixelAt(std::uint8_t* frame, const PictureLayout& l, int x, int y) {
    const int row = l.BottomUp ? l.Height - 1 - y : y;
    return frame + static_cast<size_t>(row) * l.Stride + x * BytesPerPixel(l.Format);
}

// Every pixel says where it stood; the padding is 0xEE.
std::vector<std::uint8_t> Draw(const Grid& g, const PictureLayout& l) {
    std::vector<std::uint8_t> frame(l.FrameBytes(), 0xEE);
    for (int y = 0; y < l.Height; ++y)
        for (int x = 0; x < l.Width; ++x)
            std::copy_n(g[y][x].begin(), BytesPerPixel(l.Format), PixelAt(frame.data(), l, x, y));
    return frame;
}

PictureLayout Rgb(PixelFormat format, int width, int height, bool bottomUp) {
    const int stride = (width * BytesPerPixel(format) + 3) / 4 * 4;
    return {format, width, height, stride, bottomUp};
}

const Orientation kAll[] = {
    {Turn::None, false}, {Turn::Quarter, false}, {Turn::Half, false}, {Turn::ThreeQuarters, false},
    {Turn::None, true},  {Turn::Quarter, true},  {Turn::Half, true},  {Turn::ThreeQuarters, true},
};

std::string NameOf(Orientation o) {
    return std::to_string(static_cast<int>(o.Clockwise)) + (o.UpsideDown ? " degrees, flipped" : " degrees");
}

TEST(Orientation, RgbPicturesAreTurnedAsTheReferenceTurnsThemWhateverTheRowOrderAndPadding) {
    struct Case {
        PixelFormat Format;
        int Width, Height;
        bool BottomUp;
    };
    // 5 x 3 RGB24: rows of 15 bytes padded to 16, turned rows of 9 padded to 12.
    const Case cases[] = {{PixelFormat::Rgb24, 5, 3, true},
                          {PixelFormat::Rgb24, 5, 3, false},
                          {PixelFormat::Rgb32, 4, 7, true},
                          {PixelFormat::Rgb24, 1, 1, true}};
    for (const Case& c : cases) {
        const PictureLayout layout = Rgb(c.Format, c.Width, c.Height, c.BottomUp);
        Grid grid(c.Height, std::vector<std::array<std::uint8_t, 4>>(c.Width));
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) grid[y][x] = {std::uint8_t(x), std::uint8_t(y), 0x5A, 0xA5};
        const std::vector<std::uint8_t> source = Draw(grid, layout);
        for (const Orientation o : kAll) {
            SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) +
                         (c.BottomUp ? " bottom-up, " : " top-down, ") + NameOf(o));
            ASSERT_FALSE(WhyCannotOrient(layout, o));
            const PictureLayout turned = OrientedLayout(layout, o);
            const Grid expected = Reference(grid, o);
            ASSERT_EQ(turned.Height, int(expected.size()));
            ASSERT_EQ(turned.Width, int(expected[0].size()));
            EXPECT_EQ(turned.BottomUp, layout.BottomUp);
            EXPECT_EQ(turned.Stride, (turned.Width * BytesPerPixel(c.Format) + 3) / 4 * 4);
            std::vector<std::uint8_t> target(turned.FrameBytes(), 0xEE);
            OrientCopy(source.data(), layout, target.data(), o);
            EXPECT_TRUE(target == Draw(expected, turned)) << "turned while copied (padding left as it was)";
            if (!o.SwapsSides()) {
                std::vector<std::uint8_t> inPlace = source;
                OrientInPlace(inPlace.data(), layout, o);
                EXPECT_TRUE(inPlace == Draw(expected, turned)) << "turned in place";
            }
        }
    }
}

// A YUY2 macropixel holds two lumas and the colour they share: a half turn reverses the pair
// (the colour stays with it), a flip keeps it; a quarter turn is refused with its reason.
TEST(Orientation, Yuy2IsFlippedAndTurnedByAHalfWithItsColourKeptAndRefusesAQuarter) {
    const PictureLayout layout{PixelFormat::Yuy2, 6, 3, 12, false};
    std::vector<std::uint8_t> source(layout.FrameBytes());
    for (int y = 0; y < 3; ++y)
        for (int m = 0; m < 3; ++m) {
            std::uint8_t* mp = source.data() + y * 12 + m * 4;
            mp[0] = std::uint8_t(y * 10 + 2 * m);      // Y of pixel 2m
            mp[2] = std::uint8_t(y * 10 + 2 * m + 1);  // Y of pixel 2m + 1
            mp[1] = std::uint8_t(100 + y * 10 + m);    // U
            mp[3] = std::uint8_t(200 + y * 10 + m);    // V
        }
    const auto luma = [&](const std::vector<std::uint8_t>& f, int x, int y) {
        return f[y * 12 + (x / 2) * 4 + (x % 2) * 2];
    };
    const auto chroma = [&](const std::vector<std::uint8_t>& f, int x, int y) {
        return std::pair(f[y * 12 + (x / 2) * 4 + 1], f[y * 12 + (x / 2) * 4 + 3]);
    };
    for (const Orientation o : kAll) {
        SCOPED_TRACE(NameOf(o));
        if (o.SwapsSides()) {
            const auto why = WhyCannotOrient(layout, o);
            ASSERT_TRUE(why);
            EXPECT_NE(why->find("YUY2"), std::string_view::npos);
            continue;
        }
        ASSERT_FALSE(WhyCannotOrient(layout, o));
        std::vector<std::uint8_t> copied(source.size()), inPlace = source;
        OrientCopy(source.data(), layout, copied.data(), o);
        OrientInPlace(inPlace.data(), layout, o);
        EXPECT_TRUE(copied == inPlace);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                // Where the pixel came from: a half turn reverses both ways, the flip the rows.
                int sx = x, sy = y;
                if (o.Clockwise == Turn::Half) sx = 5 - x, sy = 2 - y;
                if (o.UpsideDown) sy = 2 - sy;
                EXPECT_EQ(luma(copied, x, y), luma(source, sx, sy)) << x << "," << y;
                EXPECT_EQ(chroma(copied, x, y), chroma(source, sx, sy)) << x << "," << y;
            }
    }
}

TEST(Orientation, DegreesAreTakenInQuarterTurnsOnly) {
    EXPECT_EQ(TurnOfDegrees(0), Turn::None);
    EXPECT_EQ(TurnOfDegrees(90), Turn::Quarter);
    EXPECT_EQ(TurnOfDegrees(180), Turn::Half);
    EXPECT_EQ(TurnOfDegrees(270), Turn::ThreeQuarters);
    EXPECT_EQ(TurnOfDegrees(-90), Turn::ThreeQuarters);
    EXPECT_EQ(TurnOfDegrees(450), Turn::Quarter);
    EXPECT_FALSE(TurnOfDegrees(45));
}

}  // namespace
