#include "picture_layout.h"

#include <cstdlib>

#include <dvdmedia.h>
#include <uuids.h>

namespace tolvi::media {

namespace {

constexpr std::int64_t kMaxSide = 65536;

std::uint64_t Magnitude(LONG value) { return static_cast<std::uint64_t>(std::llabs(static_cast<long long>(value))); }

}  // namespace

std::uint64_t FrameBytesOf(const BITMAPINFOHEADER& header) {
    const std::uint64_t stride = (Magnitude(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    return stride * Magnitude(header.biHeight);
}

const BITMAPINFOHEADER* PictureHeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || !mt.pbFormat) return nullptr;
    if ((mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

std::optional<std::uint64_t> FrameTooLarge(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* header = PictureHeaderOf(mt);
    if (!header) return std::nullopt;
    const std::uint64_t bytes = FrameBytesOf(*header);
    if (bytes <= kMaxFrameBytes) return std::nullopt;
    return bytes;
}

std::optional<PictureLayout> LayoutOfType(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    PictureLayout layout;
    if (mt.subtype == MEDIASUBTYPE_RGB24 && header.biBitCount == 24 && header.biCompression == BI_RGB)
        layout.Format = PixelFormat::Rgb24;
    else if (mt.subtype == MEDIASUBTYPE_RGB32 && header.biBitCount == 32 && header.biCompression == BI_RGB)
        layout.Format = PixelFormat::Rgb32;
    else if (mt.subtype == MEDIASUBTYPE_YUY2 && header.biBitCount == 16)
        layout.Format = PixelFormat::Yuy2;
    else
        return std::nullopt;
    // The sides and the frame are checked in 64 bits before any of them is taken as an int.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biWidth > kMaxSide ||
        Magnitude(header.biHeight) > kMaxSide || FrameBytesOf(header) > kMaxFrameBytes)
        return std::nullopt;
    layout.Width = header.biWidth;
    layout.Height = static_cast<int>(Magnitude(header.biHeight));
    // Rows are padded to 4 bytes; an RGB picture with a positive height is stored bottom-up,
    // a YUV one always top-down.
    layout.Stride = static_cast<int>(FrameBytesOf(header) / static_cast<std::uint64_t>(layout.Height));
    layout.BottomUp = layout.Format != PixelFormat::Yuy2 && header.biHeight > 0;
    return layout;
}

}  // namespace tolvi::media
