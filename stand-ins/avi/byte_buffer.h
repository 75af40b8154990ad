// Little-endian building of RIFF structures in memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tolvi::avi {

constexpr std::uint32_t fourcc(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

class ByteBuffer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v)); u32(std::uint32_t(v >> 32)); }
    void i16(std::int16_t v) { u16(std::uint16_t(v)); }
    void bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

    // Starts a chunk (or a LIST/RIFF when `listType` is given) whose size is filled in by close().
    std::size_t open(std::uint32_t id, std::uint32_t listType = 0) {
        u32(id);
        const std::size_t sizeAt = bytes_.size();
        u32(0);
        if (listType != 0) u32(listType);
        return sizeAt;
    }
    // Closes the chunk opened at `sizeAt`, padding its data to an even length as RIFF asks.
    void close(std::size_t sizeAt) {
        const auto size = std::uint32_t(bytes_.size() - sizeAt - 4);
        std::memcpy(bytes_.data() + sizeAt, &size, 4);  // little-endian targets only
        if (size % 2 != 0) u8(0);
    }

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> view() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tolvi::avi
