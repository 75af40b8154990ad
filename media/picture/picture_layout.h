#pragma once
// How an uncompressed video frame lies in memory: the formats the preview can mirror and the
// picture file can be written from (RGB24, RGB32, YUY2), read from a VIDEOINFOHEADER type.
#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvi::media {

enum class PixelFormat { Rgb24, Rgb32, Yuy2 };

struct PictureLayout {
    PixelFormat Format = PixelFormat::Rgb24;
    int Width = 0;
    int Height = 0;         // rows, always positive
    int Stride = 0;         // bytes from one row to the next
    bool BottomUp = false;  // the first row in memory is the picture's bottom row

    size_t FrameBytes() const { return static_cast<size_t>(Stride) * static_cast<size_t>(Height); }
};

// The layout of a video type with a VIDEOINFOHEADER in one of the three formats; none for any
// other type (compressed, palette, another format block, a width or height of 0).
std::optional<PictureLayout> LayoutOfType(const AM_MEDIA_TYPE& mt);

// One frame as the camera delivered it (not mirrored), copied out of the stream.
struct CapturedFrame {
    PictureLayout Layout;
    std::vector<std::uint8_t> Pixels;  // Layout.FrameBytes() bytes
};

}  // namespace tolvi::media
