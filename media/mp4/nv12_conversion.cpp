#include "nv12_conversion.h"

#include <algorithm>
#include <stdexcept>

namespace tolvi::mp4 {
namespace {

// BT.601: Y = 16 + (65.481 R + 128.553 G + 24.966 B) / 255, Cb = 128 + (-37.797 R - 74.203 G
// + 112 B) / 255, Cr = 128 + (112 R - 93.786 G - 18.214 B) / 255, in 16-bit fixed point.
// Each chroma row sums to zero, so grey stays at 128.
constexpr int kShift = 16;
constexpr int kRound = 1 << (kShift - 1);
constexpr int kYr = 16829, kYg = 33039, kYb = 6416;
constexpr int kCbR = -9714, kCbG = -19071, kCbB = 28785;
constexpr int kCrR = 28785, kCrG = -24104, kCrB = -4681;

std::uint8_t Clamp(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

bool Fits(std::size_t planeSize, int stride, int rowBytes, int rows) {
    return rows > 0 && stride >= rowBytes &&
           planeSize >= std::size_t(stride) * std::size_t(rows - 1) + std::size_t(rowBytes);
}

// Row y of the picture, counted from its top.
const std::uint8_t* RowOf(const SourcePicture& source, int y) {
    const int memoryRow = source.BottomUp ? source.Height - 1 - y : y;
    return source.Pixels.data() + std::size_t(memoryRow) * std::size_t(source.Stride);
}

struct Rgb {
    int R, G, B;
};

void ConvertRgb(const SourcePicture& source, const Nv12Target& target, int bytesPerPixel) {
    const auto row = [&](int y) { return RowOf(source, y); };
    const auto pixel = [&](const std::uint8_t* line, int x) {
        const std::uint8_t* p = line + std::size_t(x) * std::size_t(bytesPerPixel);
        return Rgb{p[2], p[1], p[0]};
    };
    for (int y = 0; y < source.Height; ++y) {
        const std::uint8_t* line = row(y);
        std::uint8_t* out = target.Luma.data() + std::size_t(y) * std::size_t(target.LumaStride);
        for (int x = 0; x < source.Width; ++x) {
            const Rgb c = pixel(line, x);
            out[x] = Clamp(16 + ((kYr * c.R + kYg * c.G + kYb * c.B + kRound) >> kShift));
        }
    }
    for (int y = 0; y < (source.Height + 1) / 2; ++y) {
        const std::uint8_t* top = row(2 * y);
        const std::uint8_t* bottom = row(std::min(2 * y + 1, source.Height - 1));
        std::uint8_t* out = target.Chroma.data() + std::size_t(y) * std::size_t(target.ChromaStride);
        for (int x = 0; x < (source.Width + 1) / 2; ++x) {
            const int right = std::min(2 * x + 1, source.Width - 1);
            int r = 0, g = 0, b = 0;
            for (const Rgb c : {pixel(top, 2 * x), pixel(top, right), pixel(bottom, 2 * x), pixel(bottom, right)}) {
                r += c.R;
                g += c.G;
                b += c.B;
            }
            // The sums are four times the average: two more bits in the shift.
            constexpr int shift = kShift + 2;
            constexpr int round = 1 << (shift - 1);
            out[2 * x] = Clamp(128 + ((kCbR * r + kCbG * g + kCbB * b + round) >> shift));
            out[2 * x + 1] = Clamp(128 + ((kCrR * r + kCrG * g + kCrB * b + round) >> shift));
        }
    }
}

void ConvertYuy2(const SourcePicture& source, const Nv12Target& target) {
    // Each four bytes hold Y0 Cb Y1 Cr of two pixels; the width is even.
    for (int y = 0; y < source.Height; ++y) {
        const std::uint8_t* line = RowOf(source, y);
        std::uint8_t* out = target.Luma.data() + std::size_t(y) * std::size_t(target.LumaStride);
        for (int x = 0; x < source.Width; ++x) out[x] = line[2 * x];
    }
    for (int y = 0; y < (source.Height + 1) / 2; ++y) {
        const std::uint8_t* top = RowOf(source, 2 * y);
        const std::uint8_t* bottom = RowOf(source, std::min(2 * y + 1, source.Height - 1));
        std::uint8_t* out = target.Chroma.data() + std::size_t(y) * std::size_t(target.ChromaStride);
        for (int x = 0; x < source.Width / 2; ++x) {
            out[2 * x] = std::uint8_t((top[4 * x + 1] + bottom[4 * x + 1] + 1) / 2);
            out[2 * x + 1] = std::uint8_t((top[4 * x + 3] + bottom[4 * x + 3] + 1) / 2);
        }
    }
}

}  // namespace

void ConvertToNv12(const SourcePicture& source, const Nv12Target& target) {
    const int bytesPerPixel = source.Format == SourceFormat::Rgb24 ? 3 : source.Format == SourceFormat::Rgb32 ? 4 : 2;
    if (source.Width <= 0 || source.Height <= 0 || source.Width > 65536 || source.Height > 65536 ||
        (source.Format == SourceFormat::Yuy2 && source.Width % 2 != 0))
        throw std::invalid_argument("picture size not convertible to NV12");
    const int chromaRowBytes = 2 * ((source.Width + 1) / 2);
    if (!Fits(source.Pixels.size(), source.Stride, source.Width * bytesPerPixel, source.Height) ||
        !Fits(target.Luma.size(), target.LumaStride, source.Width, source.Height) ||
        !Fits(target.Chroma.size(), target.ChromaStride, chromaRowBytes, (source.Height + 1) / 2))
        throw std::invalid_argument("picture planes too small for NV12 conversion");
    if (source.Format == SourceFormat::Yuy2)
        ConvertYuy2(source, target);
    else
        ConvertRgb(source, target, bytesPerPixel);
}

}  // namespace tolvi::mp4
