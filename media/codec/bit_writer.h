// Writes the bits of a raw byte sequence payload most significant first, with the
// Exp-Golomb codes of H.264's syntax; AAC's raw data blocks use the plain fields.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::codec {

class BitWriter {
public:
    // The low `count` bits of `value` (count at most 32).
    void Bits(std::uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) Bit((value >> bit) & 1u);
    }
    void Bit(std::uint32_t bit) {
        current_ = std::uint8_t(current_ << 1 | (bit & 1u));
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    // ue(v): the value plus one in binary, after as many zeros as it has bits less one.
    void Ue(std::uint32_t value) {
        const std::uint64_t coded = std::uint64_t(value) + 1;
        int bits = 0;
        while ((coded >> bits) > 1) ++bits;
        Bits(0, bits);
        for (int bit = bits; bit >= 0; --bit) Bit(std::uint32_t(coded >> bit) & 1u);
    }
    // se(v): positive values to odd code numbers, the others to even ones.
    void Se(std::int32_t value) {
        Ue(value > 0 ? std::uint32_t(2 * std::int64_t(value) - 1) : std::uint32_t(-2 * std::int64_t(value)));
    }
    bool ByteAligned() const { return used_ == 0; }
    void ZerosToByte() {
        while (!ByteAligned()) Bit(0);
    }
    // Whole bytes; the writer must be byte aligned.
    void Bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // rbsp_trailing_bits(): a one, then zeros to the byte's end.
    void TrailingBits() {
        Bit(1);
        ZerosToByte();
    }
    // The whole bytes written so far (a partial last byte is left out).
    const std::vector<std::uint8_t>& Written() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

}  // namespace tolvi::codec
