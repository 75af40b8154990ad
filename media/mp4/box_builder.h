// Big-endian building of ISO base media file format boxes in memory.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tolvi::mp4 {

class BoxBuilder {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(std::uint8_t(v >> 8));
        U8(std::uint8_t(v));
    }
    void U24(std::uint32_t v) {
        U8(std::uint8_t(v >> 16));
        U16(std::uint16_t(v));
    }
    void U32(std::uint32_t v) {
        U16(std::uint16_t(v >> 16));
        U16(std::uint16_t(v));
    }
    void U64(std::uint64_t v) {
        U32(std::uint32_t(v >> 32));
        U32(std::uint32_t(v));
    }
    // Four characters (a box type, a brand, a handler).
    void Code(std::string_view fourCharacters) {
        for (char c : fourCharacters.substr(0, 4)) U8(std::uint8_t(c));
    }
    void Bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

    // Starts a box whose size Close() fills in; returns where it starts.
    std::size_t Open(std::string_view type) {
        const std::size_t start = bytes_.size();
        U32(0);
        Code(type);
        return start;
    }
    // A full box: a box with a version and 24 bits of flags.
    std::size_t OpenFull(std::string_view type, std::uint8_t version, std::uint32_t flags) {
        const std::size_t start = Open(type);
        U8(version);
        U24(flags);
        return start;
    }
    void Close(std::size_t start) { PutU32(start, std::uint32_t(bytes_.size() - start)); }
    void PutU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }

    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> View() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tolvi::mp4
