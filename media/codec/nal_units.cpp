#include "nal_units.h"

namespace tolvi::codec {

std::vector<std::uint8_t> MakeNalUnit(NalUnitType type, int refIdc, std::span<const std::uint8_t> rbsp) {
    std::vector<std::uint8_t> unit;
    unit.reserve(rbsp.size() + rbsp.size() / 64 + 2);
    unit.push_back(std::uint8_t((refIdc & 3) << 5 | (std::uint8_t(type) & 0x1F)));
    int zeros = 0;
    for (std::uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

void AppendWithStartCode(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> nalUnit) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nalUnit.begin(), nalUnit.end());
}

void AppendWithLength(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> nalUnit) {
    const auto size = std::uint32_t(nalUnit.size());
    out.insert(out.end(),
               {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8), std::uint8_t(size)});
    out.insert(out.end(), nalUnit.begin(), nalUnit.end());
}

}  // namespace tolvi::codec
