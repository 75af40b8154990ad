#include "stream_format.h"

#include <cstdlib>
#include <numeric>

namespace tolvi::standins {
namespace {

std::optional<avi::RecordingStream> VideoStream(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return {};
    const auto& vih = *reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    const auto& bih = vih.bmiHeader;
    if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biWidth <= 0 || bih.biHeight == 0) return {};
    // The stream format is the bitmap header with whatever follows it (palette, masks).
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&vih.bmiHeader);
    const auto* end = mt.pbFormat + mt.cbFormat;

    avi::RecordingStream s;
    s.info.kind = avi::StreamKind::Video;
    s.info.format.assign(begin, end);
    const bool uncompressed_rgb = bih.biCompression == BI_RGB || bih.biCompression == BI_BITFIELDS;
    s.info.compressed = !uncompressed_rgb;
    s.info.handler = uncompressed_rgb ? 0 : bih.biCompression;
    const std::int64_t frame = avi::UsableFrameDuration(vih.AvgTimePerFrame);
    const std::int64_t divisor = std::gcd(frame, std::int64_t(10'000'000));
    s.info.scale = std::uint32_t(frame / divisor);
    s.info.rate = std::uint32_t(10'000'000 / divisor);
    s.info.width = std::int16_t(bih.biWidth);
    s.info.height = std::int16_t(std::abs(bih.biHeight));
    s.frame_duration = frame;
    return s;
}

std::optional<avi::RecordingStream> AudioStream(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX) - 2) return {};
    const auto& wfx = *reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (wfx.nBlockAlign == 0 || wfx.nAvgBytesPerSec == 0) return {};
    avi::RecordingStream s;
    s.info.kind = avi::StreamKind::Audio;
    s.info.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    if (s.info.format.size() < sizeof(WAVEFORMATEX)) s.info.format.resize(sizeof(WAVEFORMATEX), 0);
    s.info.scale = wfx.nBlockAlign;
    s.info.rate = wfx.nAvgBytesPerSec;
    s.info.sample_size = wfx.nBlockAlign;
    s.bytes_per_second = wfx.nAvgBytesPerSec;
    return s;
}

}  // namespace

std::optional<avi::RecordingStream> StreamFromMediaType(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype == MEDIATYPE_Video) return VideoStream(mt);
    if (mt.majortype == MEDIATYPE_Audio) return AudioStream(mt);
    return {};
}

}  // namespace tolvi::standins
