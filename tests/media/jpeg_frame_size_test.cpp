// The size a JPEG's frame header declares, read from the bytes alone: what a decoder compares
// with the size it expects before it allocates anything for the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "media/jpeg/jpeg_frame_size.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tolvi::media::ReadJpegFrameSize;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kStartOfImage{0xFF, 0xD8};
const Bytes kApp0{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
const Bytes kHuffmanTable{0xFF, 0xC4, 0x00, 0x05, 0x00, 0x00, 0x00};  // a DHT, no frame header
const Bytes kScan{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};

// A frame header (marker 0xC0 + kind) of one 8-bit component declaring width x height.
Bytes FrameHeader(std::uint16_t width, std::uint16_t height, std::uint8_t kind = 0) {
    return {0xFF,
            static_cast<std::uint8_t>(0xC0 + kind),
            0x00,
            0x0B,
            0x08,
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            0x01,
            0x01,
            0x11,
            0x00};
}

Bytes CutAfter(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

struct Size {
    std::uint32_t width, height;
};

TEST(JpegFrameSize, IsReadFromTheFirstFrameHeaderOnlyWhenEverySegmentBeforeItIsWhole) {
    const Bytes whole = kStartOfImage + kApp0 + FrameHeader(640, 480) + kScan;
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<Size> expected;
    };
    const Case cases[] = {
        {"baseline", whole, Size{640, 480}},
        {"the largest size", kStartOfImage + FrameHeader(65535, 65535) + kScan, Size{65535, 65535}},
        {"a small frame that claims 16384 x 16384", kStartOfImage + kApp0 + FrameHeader(16384, 16384) + kScan,
         Size{16384, 16384}},
        {"progressive", kStartOfImage + kHuffmanTable + FrameHeader(1920, 1080, 2) + kScan, Size{1920, 1080}},
        {"a Huffman table first is no frame header", kStartOfImage + kHuffmanTable + FrameHeader(320, 240) + kScan,
         Size{320, 240}},
        {"fill bytes before a marker", kStartOfImage + Bytes{0xFF, 0xFF} + FrameHeader(160, 120) + kScan,
         Size{160, 120}},
        {"a height given later by DNL", kStartOfImage + FrameHeader(800, 0) + kScan, Size{800, 0}},
        {"the second of two frame headers is not read",
         kStartOfImage + FrameHeader(320, 240) + FrameHeader(16384, 16384) + kScan, Size{320, 240}},
        {"empty", Bytes{}, std::nullopt},
        {"no start of image", kApp0 + FrameHeader(640, 480) + kScan, std::nullopt},
        {"a scan before any frame header", kStartOfImage + kScan + FrameHeader(640, 480), std::nullopt},
        {"the end of the image before any frame header", kStartOfImage + Bytes{0xFF, 0xD9} + FrameHeader(640, 480),
         std::nullopt},
        {"cut short inside the frame header", CutAfter(kStartOfImage + kApp0 + FrameHeader(640, 480), 2 + 18 + 8),
         std::nullopt},
        {"cut short inside a segment's length", CutAfter(kStartOfImage + kApp0, 3), std::nullopt},
        {"a segment longer than the bytes", kStartOfImage + Bytes{0xFF, 0xE1, 0xFF, 0xFF, 0x00}, std::nullopt},
        {"a segment length below its own two bytes", kStartOfImage + Bytes{0xFF, 0xE1, 0x00, 0x01} + FrameHeader(1, 1),
         std::nullopt},
        {"a frame header too short for its size",
         kStartOfImage + Bytes{0xFF, 0xC0, 0x00, 0x05, 0x08, 0x01, 0x00} + kScan, std::nullopt},
        {"bytes where a marker should be", kStartOfImage + Bytes{0x00, 0x11} + FrameHeader(640, 480), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = ReadJpegFrameSize(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (!size) continue;
        EXPECT_EQ(size->Width, c.expected->width);
        EXPECT_EQ(size->Height, c.expected->height);
    }
    EXPECT_FALSE(ReadJpegFrameSize(nullptr, 100));
}

}  // namespace
