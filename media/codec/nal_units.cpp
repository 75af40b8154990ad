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

namespace tolvi::codec {

std::vector<std::span<const std::uint8_t>> SplitByteStream(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t start = 0;  // of the current unit's header byte; 0 until a start code is found
    bool inUnit = false;
    const auto close = [&](std::size_t end) {
        while (end > start && stream[end - 1] == 0) --end;
        if (inUnit && end > start) units.push_back(stream.subspan(start, end - start));
    };
    for (std::size_t i = 0; i + 2 < stream.size();) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            close(i);
            start = i + 3;
            inUnit = true;
            i += 3;
        } else {
            ++i;
        }
    }
    if (inUnit) close(stream.size());
    return units;
}

}  // namespace tolvi::codec
