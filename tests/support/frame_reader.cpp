#include "frame_reader.h"

#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "filterkit/formats.h"
#include "media/jpeg/jpeg_codec.h"
#include "tolvi_devices/test_picture.h"

namespace tolvi::test {

namespace {

// An MJPG frame is one JPEG, decoded by the imaging component (the thread must be in COM).
std::vector<BYTE> DecodedJpegRgb(const BYTE* data, long length) {
    if (length <= 0) return {};
    media::JpegDecoder decoder;
    auto picture = decoder.Decode(data, static_cast<size_t>(length));
    if (!picture) return {};
    std::vector<BYTE> rgb = std::move(picture->Bgr);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

}  // namespace

std::vector<BYTE> ToTopDownRgb(const AM_MEDIA_TYPE& mt, const BYTE* data, long length) {
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return {};
    if (mt.subtype == MEDIASUBTYPE_MJPG) return DecodedJpegRgb(data, length);
    const auto& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    const LONG width = bih.biWidth;
    const LONG height = std::abs(bih.biHeight);
    const LONG stride = filterkit::ImageStride(width, bih.biBitCount);
    if (length < stride * height) return {};
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    const bool yuy2 = mt.subtype == MEDIASUBTYPE_YUY2;
    const bool bottomUp = !yuy2 && bih.biHeight > 0;
    const int bytesPerPixel = bih.biBitCount / 8;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = data + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
        BYTE* out = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (LONG x = 0; x < width; ++x) {
            if (yuy2) {
                // Luma only: enough for black/white blocks.
                const int luma = row[2 * x];
                const BYTE grey = static_cast<BYTE>(std::clamp((luma - 16) * 255 / 219, 0, 255));
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
            } else if (mt.subtype == MEDIASUBTYPE_RGB24 || mt.subtype == MEDIASUBTYPE_RGB32) {
                const BYTE* p = row + x * bytesPerPixel;
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            } else {
                return {};
            }
        }
    }
    return rgb;
}

std::optional<std::uint32_t> FrameNumberOf(const AM_MEDIA_TYPE& mt, const BYTE* data, long length) {
    const auto rgb = ToTopDownRgb(mt, data, length);
    if (rgb.empty()) return std::nullopt;
    const auto& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    return devices::ReadFrameNumber(rgb.data(), bih.biWidth, std::abs(bih.biHeight), bih.biWidth * 3);
}

std::optional<std::uint32_t> FrameNumberOfBgrRows(std::vector<BYTE> bgr, LONG width, LONG height) {
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    return devices::ReadFrameNumber(bgr.data(), width, height, width * 3);
}

}  // namespace tolvi::test
