#include "mirror_pixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvi::media {

namespace {

// Bytes of the unit that moves as a whole: a pixel, or a YUY2 macropixel of two pixels.
int UnitBytes(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb24:
            return 3;
        case PixelFormat::Rgb32:
            return 4;
        case PixelFormat::Yuy2:
            return 4;
    }
    return 0;
}

int UnitsPerRow(const PictureLayout& layout) {
    return layout.Format == PixelFormat::Yuy2 ? layout.Width / 2 : layout.Width;
}

// Copies one unit into its mirrored place; a macropixel's Y values change sides with it.
inline void PutMirroredUnit(const std::uint8_t* from, std::uint8_t* to, int bytes, bool yuy2) {
    if (yuy2) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    } else {
        std::memcpy(to, from, bytes);
    }
}

}  // namespace

void MirrorInPlace(std::uint8_t* frame, const PictureLayout& layout) {
    const int bytes = UnitBytes(layout.Format);
    const int units = UnitsPerRow(layout);
    const bool yuy2 = layout.Format == PixelFormat::Yuy2;
    for (int y = 0; y < layout.Height; ++y) {
        std::uint8_t* row = frame + static_cast<size_t>(y) * layout.Stride;
        for (int left = 0, right = units - 1; left <= right; ++left, --right) {
            std::uint8_t a[4], b[4];
            std::memcpy(a, row + left * bytes, bytes);
            std::memcpy(b, row + right * bytes, bytes);
            PutMirroredUnit(b, row + left * bytes, bytes, yuy2);
            if (left != right) PutMirroredUnit(a, row + right * bytes, bytes, yuy2);
        }
    }
}

void MirrorCopy(const std::uint8_t* source, std::uint8_t* target, const PictureLayout& layout) {
    const int bytes = UnitBytes(layout.Format);
    const int units = UnitsPerRow(layout);
    const bool yuy2 = layout.Format == PixelFormat::Yuy2;
    const int used = units * bytes;
    for (int y = 0; y < layout.Height; ++y) {
        const std::uint8_t* from = source + static_cast<size_t>(y) * layout.Stride;
        std::uint8_t* to = target + static_cast<size_t>(y) * layout.Stride;
        for (int i = 0; i < units; ++i) PutMirroredUnit(from + (units - 1 - i) * bytes, to + i * bytes, bytes, yuy2);
        // The row's padding is carried over as it is.
        if (layout.Stride > used) std::memcpy(to + used, from + used, layout.Stride - used);
    }
}

}  // namespace tolvi::media
