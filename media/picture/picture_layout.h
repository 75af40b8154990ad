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

// The largest frame the program takes: what one DirectShow sample can hold (its sizes are
// longs), on the 32-bit build and the 64-bit one alike.
inline constexpr std::uint64_t kMaxFrameBytes = 0x7FFFFFFF;

// The bytes of one frame of a picture header, rows padded to 4 bytes, computed in 64 bits so
// that no width, height or bit count can wrap it (a height of INT_MIN is 2^31 rows).
std::uint64_t FrameBytesOf(const BITMAPINFOHEADER& header);

// The picture header of a video type (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO and
// MPEG2VIDEOINFO begin with one of the first two); none for another type or a block too short.
const BITMAPINFOHEADER* PictureHeaderOf(const AM_MEDIA_TYPE& mt);

// A video type whose frame cannot be held: its picture header makes a frame larger than
// kMaxFrameBytes. The frame's size is given in bytes; none for a type whose frame fits or that
// has no picture header (sound, for instance).
std::optional<std::uint64_t> FrameTooLarge(const AM_MEDIA_TYPE& mt);

struct PictureLayout {
    PixelFormat Format = PixelFormat::Rgb24;
    int Width = 0;
    int Height = 0;         // rows, always positive
    int Stride = 0;         // bytes from one row to the next
    bool BottomUp = false;  // the first row in memory is the picture's bottom row

    // At most kMaxFrameBytes for a layout that LayoutOfType gave.
    size_t FrameBytes() const {
        return static_cast<size_t>(static_cast<std::uint64_t>(Stride) * static_cast<std::uint64_t>(Height));
    }
};

// The layout of a video type with a VIDEOINFOHEADER in one of the three formats; none for any
// other type (compressed, palette, another format block, a width or height of 0 or beyond
// 65536, a frame beyond kMaxFrameBytes).
std::optional<PictureLayout> LayoutOfType(const AM_MEDIA_TYPE& mt);

// One frame as the camera delivered it (not mirrored), copied out of the stream.
struct CapturedFrame {
    PictureLayout Layout;
    std::vector<std::uint8_t> Pixels;  // Layout.FrameBytes() bytes
};

}  // namespace tolvi::media
