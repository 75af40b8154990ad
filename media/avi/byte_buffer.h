// Little-endian building of RIFF structures in memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tolvi::avi {

constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

class ByteBuffer {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(std::uint8_t(v));
        U8(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(std::uint16_t(v));
        U16(std::uint16_t(v >> 16));
    }
    void U64(std::uint64_t v) {
        U32(std::uint32_t(v));
        U32(std::uint32_t(v >> 32));
    }
    void I16(std::int16_t v) { U16(std::uint16_t(v)); }
    void Bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

    // Starts a chunk (or a LIST/RIFF when `list_type` is given) whose size is filled in by Close().
    std::size_t Open(std::uint32_t id, std::uint32_t list_type = 0) {
        U32(id);
        const std::size_t size_at = bytes_.size();
        U32(0);
        if (list_type != 0) U32(list_type);
        return size_at;
    }
    // Closes the chunk opened at `size_at`, padding its data to an even length as RIFF asks.
    void Close(std::size_t size_at) {
        const auto size = std::uint32_t(bytes_.size() - size_at - 4);
        std::memcpy(bytes_.data() + size_at, &size, 4);  // little-endian targets only
        if (size % 2 != 0) U8(0);
    }

    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> View() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tolvi::avi
