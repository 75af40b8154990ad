#include "jpeg_frame_size.h"

namespace tolvi::media {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kTem = 0x01;

// SOF0 to SOF15 are 0xC0 to 0xCF, except DHT (0xC4), JPG (0xC8) and DAC (0xCC).
bool IsFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers RST0 to RST7.
bool StandsAlone(std::uint8_t marker) { return marker == kTem || (marker >= 0xD0 && marker <= 0xD7); }

std::uint32_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

std::optional<JpegFrameSize> ReadJpegFrameSize(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < 2 || bytes[0] != kMarkerPrefix || bytes[1] != kStartOfImage) return std::nullopt;
    std::size_t at = 2;
    for (;;) {
        // A marker: 0xFF, any number of fill bytes 0xFF, then its code.
        if (at >= length || bytes[at] != kMarkerPrefix) return std::nullopt;
        while (at < length && bytes[at] == kMarkerPrefix) ++at;
        if (at >= length) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        if (marker == kStartOfImage || marker == kEndOfImage || marker == kStartOfScan || marker == 0x00)
            return std::nullopt;
        if (StandsAlone(marker)) continue;
        // The segment's length counts its own two bytes and what follows.
        if (length - at < 2) return std::nullopt;
        const std::uint32_t segment = BigEndian16(bytes + at);
        if (segment < 2 || segment > length - at) return std::nullopt;
        if (IsFrameHeader(marker)) {
            // Sample precision (1 byte), number of lines (2), samples per line (2), components (1).
            if (segment < 8) return std::nullopt;
            JpegFrameSize size;
            size.Height = BigEndian16(bytes + at + 3);
            size.Width = BigEndian16(bytes + at + 5);
            return size;
        }
        at += segment;
    }
}

}  // namespace tolvi::media
