#include "tolvi_devices/test_picture.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tolvi::devices {
namespace {

struct Rgb {
    BYTE r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
// 75 % colour bars, as a test card has them.
constexpr Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                         {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

// The two kinds of row the picture has: the code band and the bars with the sweeping bar.
void CodeRow(std::vector<Rgb>& row, std::uint32_t number) {
    const LONG width = static_cast<LONG>(row.size());
    for (LONG x = 0; x < width; ++x) {
        const int bit = static_cast<int>(x * kFrameNumberBits / width);
        const bool on = (number >> (kFrameNumberBits - 1 - bit)) & 1u;
        row[x] = on ? kWhite : kBlack;
    }
}

void BarsRow(std::vector<Rgb>& row, std::uint32_t number) {
    const LONG width = static_cast<LONG>(row.size());
    constexpr LONG kBarCount = sizeof(kBars) / sizeof(kBars[0]);
    for (LONG x = 0; x < width; ++x) row[x] = kBars[x * kBarCount / width];
    const LONG barWidth = std::max<LONG>(4, width / 16);
    const LONG start = SweepBarX(width, number);
    for (LONG x = start; x < start + barWidth; ++x) row[x % width] = kBlack;
}

void WriteRow(const std::vector<Rgb>& row, const GUID& subtype, BYTE* out) {
    const size_t width = row.size();
    if (subtype == MEDIASUBTYPE_RGB24) {
        for (size_t x = 0; x < width; ++x) {
            out[3 * x] = row[x].b;
            out[3 * x + 1] = row[x].g;
            out[3 * x + 2] = row[x].r;
        }
    } else if (subtype == MEDIASUBTYPE_RGB32) {
        for (size_t x = 0; x < width; ++x) {
            out[4 * x] = row[x].b;
            out[4 * x + 1] = row[x].g;
            out[4 * x + 2] = row[x].r;
            out[4 * x + 3] = 0xFF;
        }
    } else {  // YUY2: Y0 U Y1 V, BT.601 studio range
        auto y = [](const Rgb& p) { return static_cast<BYTE>((66 * p.r + 129 * p.g + 25 * p.b + 128) / 256 + 16); };
        auto u = [](const Rgb& p) { return static_cast<BYTE>((-38 * p.r - 74 * p.g + 112 * p.b + 128) / 256 + 128); };
        auto v = [](const Rgb& p) { return static_cast<BYTE>((112 * p.r - 94 * p.g - 18 * p.b + 128) / 256 + 128); };
        for (size_t x = 0; x + 1 < width; x += 2) {
            const Rgb& a = row[x];
            const Rgb& b = row[x + 1];
            const Rgb mean{static_cast<BYTE>((a.r + b.r) / 2), static_cast<BYTE>((a.g + b.g) / 2),
                           static_cast<BYTE>((a.b + b.b) / 2)};
            out[2 * x] = y(a);
            out[2 * x + 1] = u(mean);
            out[2 * x + 2] = y(b);
            out[2 * x + 3] = v(mean);
        }
    }
}

// A sensor's detail for rows of a given length, made once: the fixed texture, -16 to 15 for
// each byte of the picture, and a stretch of noise, -8 to 7, of which each row of a frame
// takes a window that depends on the row and the frame number. Drawing a frame then only adds.
struct SensorDetail {
    std::vector<std::int8_t> texture;  // height rows of `bytes`
    std::vector<std::int8_t> noise;    // two rows' worth and 64 KiB more
};

std::uint32_t XorShift(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::shared_ptr<const SensorDetail> SensorDetailFor(LONG bytes, LONG height) {
    static std::mutex lock;
    static std::map<std::pair<LONG, LONG>, std::shared_ptr<const SensorDetail>> made;
    std::lock_guard guard(lock);
    auto& detail = made[{bytes, height}];
    if (detail) return detail;
    auto fresh = std::make_shared<SensorDetail>();
    const size_t span = static_cast<size_t>(std::max<LONG>(bytes, 0));
    fresh->texture.resize(span * static_cast<size_t>(std::max<LONG>(height, 0)));
    for (LONG y = 0; y < height; ++y) {
        // xorshift generators, the texture's seeded by the row.
        std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(y) * 0x85EBCA6Bu;
        for (size_t i = 0; i < span; ++i)
            fresh->texture[static_cast<size_t>(y) * span + i] = static_cast<std::int8_t>((XorShift(state) & 31) - 16);
    }
    fresh->noise.resize(2 * span + 65536);
    std::uint32_t state = 0xC2B2AE35u;
    for (auto& value : fresh->noise) value = static_cast<std::int8_t>((XorShift(state) & 15) - 8);
    detail = std::move(fresh);
    return detail;
}

// Where row y of frame n takes its noise, in [0, range].
size_t NoiseOffset(std::uint32_t frameNumber, LONG y, size_t range) {
    std::uint32_t state = (frameNumber + 1) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    XorShift(state);
    return range == 0 ? 0 : XorShift(state) % (range + 1);
}

}  // namespace

LONG CodeBandHeight(LONG height) { return std::max<LONG>(8, height / 6); }

LONG SweepBarX(LONG width, std::uint32_t frameNumber) {
    // One sweep across the picture every two seconds at 30 frames a second.
    return static_cast<LONG>((frameNumber % 60) * width / 60);
}

void DrawTestPicture(const PictureLayout& layout, std::uint32_t frameNumber, BYTE* buffer) {
    std::vector<Rgb> code(layout.width), bars(layout.width);
    CodeRow(code, frameNumber);
    BarsRow(bars, frameNumber);
    const bool bottomUp = layout.subtype == MEDIASUBTYPE_RGB24 || layout.subtype == MEDIASUBTYPE_RGB32;
    const LONG band = CodeBandHeight(layout.height);
    // Each kind of row is converted once and copied.
    std::vector<BYTE> codeBytes(layout.stride), barBytes(layout.stride);
    WriteRow(code, layout.subtype, codeBytes.data());
    WriteRow(bars, layout.subtype, barBytes.data());
    for (LONG y = 0; y < layout.height; ++y) {
        const LONG memoryRow = bottomUp ? layout.height - 1 - y : y;
        std::memcpy(buffer + static_cast<size_t>(memoryRow) * layout.stride, (y < band ? codeBytes : barBytes).data(),
                    layout.stride);
    }
}

void AddSensorDetail(const PictureLayout& layout, std::uint32_t frameNumber, BYTE* buffer) {
    const bool bottomUp = layout.subtype == MEDIASUBTYPE_RGB24 || layout.subtype == MEDIASUBTYPE_RGB32;
    const LONG band = CodeBandHeight(layout.height);
    const LONG bytes = layout.subtype == MEDIASUBTYPE_RGB32  ? layout.width * 4
                       : layout.subtype == MEDIASUBTYPE_YUY2 ? layout.width * 2
                                                             : layout.width * 3;
    const auto detail = SensorDetailFor(bytes, layout.height);
    const size_t span = static_cast<size_t>(bytes);
    for (LONG y = band; y < layout.height; ++y) {
        BYTE* row = buffer + static_cast<size_t>(bottomUp ? layout.height - 1 - y : y) * layout.stride;
        const std::int8_t* texture = &detail->texture[static_cast<size_t>(y) * span];
        const std::int8_t* noise = &detail->noise[NoiseOffset(frameNumber, y, detail->noise.size() - span)];
        for (size_t i = 0; i < span; ++i)
            row[i] = static_cast<BYTE>(std::clamp(row[i] + texture[i] + noise[i], 0, 255));
    }
}

std::optional<std::uint32_t> ReadFrameNumber(const BYTE* rgbTopDown, LONG width, LONG height, LONG stride) {
    const LONG y = CodeBandHeight(height) / 2;
    std::uint32_t number = 0;
    for (int bit = 0; bit < kFrameNumberBits; ++bit) {
        const LONG x = (2 * bit + 1) * width / (2 * kFrameNumberBits);
        const BYTE* p = rgbTopDown + static_cast<size_t>(y) * stride + 3 * x;
        const int level = (p[0] + p[1] + p[2]) / 3;
        if (level > 64 && level < 192) return std::nullopt;
        number = (number << 1) | (level >= 192 ? 1u : 0u);
    }
    return number;
}

}  // namespace tolvi::devices
