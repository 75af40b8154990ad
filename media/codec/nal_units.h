// H.264 network abstraction layer units: a payload made safe to carry (emulation prevention)
// behind its header byte, and the two ways a stream carries them: after start codes
// (byte stream) or after their length (the MP4 sample format).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::codec {

enum class NalUnitType : std::uint8_t { IdrSlice = 5, SequenceParameterSet = 7, PictureParameterSet = 8 };

// The NAL unit of a raw byte sequence payload: the header byte (forbidden bit zero, the
// reference level, the type), then the payload with an emulation prevention byte (3) after
// every two zeros that a byte of 0 to 3 follows. The payload ends in its trailing bits (a
// byte that is not zero), so no unit ends in a zero.
std::vector<std::uint8_t> MakeNalUnit(NalUnitType type, int refIdc, std::span<const std::uint8_t> rbsp);

// Appends the unit after a four-byte start code (00 00 00 01).
void AppendWithStartCode(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> nalUnit);

// Appends the unit after its size as four big-endian bytes.
void AppendWithLength(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> nalUnit);

}  // namespace tolvi::codec

namespace tolvi::codec {

// The NAL units of a byte stream (each after a start code of three or four bytes), header
// byte first; the zeros before a start code are left out. Bytes before the first start code
// are no unit.
std::vector<std::span<const std::uint8_t>> SplitByteStream(std::span<const std::uint8_t> stream);

// The type in a NAL unit's header byte (its low five bits).
inline int NalTypeOf(std::span<const std::uint8_t> nalUnit) { return nalUnit.empty() ? 0 : nalUnit[0] & 0x1F; }

}  // namespace tolvi::codec
