#pragma once
// The picture size a JPEG's frame header (its SOF marker) declares, read without decoding
// anything: a decoder compares it with the size it expects before it allocates a picture.
// Plain C++ over bytes, without system headers, so that it also builds natively.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvi::media {

struct JpegFrameSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;  // 0: the height comes later, in a DNL marker after the first scan
};

// The size in the first frame header of the JPEG in bytes[0, length): it must start with a
// start-of-image marker, and its segments up to the frame header must lie inside the bytes.
// None when the bytes are no JPEG, are cut short before the frame header, or reach a scan
// (or the end of the image) without one.
std::optional<JpegFrameSize> ReadJpegFrameSize(const std::uint8_t* bytes, std::size_t length);

}  // namespace tolvi::media
