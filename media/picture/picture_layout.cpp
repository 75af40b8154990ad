#include "picture_layout.h"

#include <cstdlib>

#include <uuids.h>

namespace tolvi::media {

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
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biWidth > 65536 || std::abs(header.biHeight) > 65536)
        return std::nullopt;
    layout.Width = header.biWidth;
    layout.Height = std::abs(header.biHeight);
    // Rows are padded to 4 bytes; an RGB picture with a positive height is stored bottom-up,
    // a YUV one always top-down.
    layout.Stride = ((layout.Width * header.biBitCount + 31) / 32) * 4;
    layout.BottomUp = layout.Format != PixelFormat::Yuy2 && header.biHeight > 0;
    return layout;
}

}  // namespace tolvi::media
