// The streams of the AVI files that tests and benchmarks write through the recording core: a
// picture (uncompressed, or a made-up compression) and PCM sound, described as the stand-in
// multiplexer describes what it is connected to. Link tolvi_media_avi.
#pragma once

#include "media/avi/recording.h"

#include <windows.h>

#include <cstdint>

namespace tolvi::test {

// width x height pictures of `bits` each, one every frame_duration (100 ns); the handler is the
// compression (0 for BI_RGB).
inline avi::RecordingStream VideoStream(std::int32_t width, std::int32_t height, std::int64_t frame_duration,
                                        std::uint32_t compression = BI_RGB, std::uint16_t bits = 24) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = bits;
    bih.biCompression = compression;
    bih.biSizeImage = DWORD(width * height * bits / 8);
    avi::RecordingStream s;
    s.info.kind = avi::StreamKind::Video;
    s.info.format.assign(reinterpret_cast<std::uint8_t*>(&bih), reinterpret_cast<std::uint8_t*>(&bih + 1));
    s.info.handler = compression;
    s.info.compressed = compression != BI_RGB;
    s.info.scale = std::uint32_t(frame_duration);
    s.info.rate = 10'000'000;
    s.info.width = std::int16_t(width);
    s.info.height = std::int16_t(height);
    s.frame_duration = frame_duration;
    return s;
}

// 16-bit PCM of `channels` at `rate` samples a second.
inline avi::RecordingStream PcmStream(std::uint32_t rate, std::uint16_t channels) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = WORD(channels * 2);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    avi::RecordingStream s;
    s.info.kind = avi::StreamKind::Audio;
    s.info.format.assign(reinterpret_cast<std::uint8_t*>(&wfx), reinterpret_cast<std::uint8_t*>(&wfx + 1));
    s.info.scale = wfx.nBlockAlign;
    s.info.rate = wfx.nAvgBytesPerSec;
    s.info.sample_size = wfx.nBlockAlign;
    s.bytes_per_second = wfx.nAvgBytesPerSec;
    return s;
}

}  // namespace tolvi::test
