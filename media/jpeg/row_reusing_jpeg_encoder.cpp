#include "row_reusing_jpeg_encoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tolvi::media {
namespace {

// Where the k-th coefficient of the zigzag order lies in a block's natural (row by row) order.
constexpr std::uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example quantisation tables of the JPEG standard (its annex K), in natural order.
constexpr std::uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                           24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                           99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                           99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The standard's Huffman tables: the number of codes of each length 1 to 16, then the symbols.
constexpr std::uint8_t kLumaDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kChromaDcCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::uint8_t kLumaAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::uint8_t kLumaAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr std::uint8_t kChromaAcCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr std::uint8_t kChromaAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// The scale of the fast forward DCT's outputs (Arai, Agui and Nakajima): cos(k pi / 16) * sqrt(2),
// 1 for k = 0.
constexpr float kDctScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// Byte by byte: gcc's bounds warnings take a range insert into a fresh vector for an overflow.
template <typename Bytes>
void Append(std::vector<std::uint8_t>& out, const Bytes& bytes) {
    for (const auto byte : bytes) out.push_back(static_cast<std::uint8_t>(byte));
}

void Put16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& body) {
    out.push_back(0xFF);
    out.push_back(marker);
    Put16(out, body.size() + 2);
    Append(out, body);
}

template <std::size_t Symbols>
void AppendHuffmanTable(std::vector<std::uint8_t>& out, std::uint8_t tableClassAndId, const std::uint8_t (&counts)[16],
                        const std::uint8_t (&symbols)[Symbols]) {
    out.push_back(tableClassAndId);
    Append(out, counts);
    Append(out, symbols);
}

// The table a quality asks for, scaled from the standard's as libjpeg scales it.
void ScaleQuant(const std::uint8_t (&base)[64], int quality, std::uint8_t (&zigzagged)[64], float (&divisors)[64]) {
    quality = std::clamp(quality, 1, 100);
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    for (int k = 0; k < 64; ++k) {
        const int natural = kZigzag[k];
        const int value = std::clamp((base[natural] * scale + 50) / 100, 1, 255);
        zigzagged[k] = static_cast<std::uint8_t>(value);
        divisors[natural] = 1.0f / (static_cast<float>(value) * kDctScale[natural / 8] * kDctScale[natural % 8] * 8.0f);
    }
}

// The one-dimensional fast DCT of eight values step apart, in place.
void Dct8(float* d, int step) {
    const float t0 = d[0] + d[7 * step], t7 = d[0] - d[7 * step];
    const float t1 = d[step] + d[6 * step], t6 = d[step] - d[6 * step];
    const float t2 = d[2 * step] + d[5 * step], t5 = d[2 * step] - d[5 * step];
    const float t3 = d[3 * step] + d[4 * step], t4 = d[3 * step] - d[4 * step];
    // Even part.
    const float e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    d[0] = e10 + e11;
    d[4 * step] = e10 - e11;
    const float z1 = (e12 + e13) * 0.707106781f;
    d[2 * step] = e13 + z1;
    d[6 * step] = e13 - z1;
    // Odd part.
    const float o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const float z5 = (o10 - o12) * 0.382683433f;
    const float z2 = 0.541196100f * o10 + z5;
    const float z4 = 1.306562965f * o12 + z5;
    const float z3 = o11 * 0.707106781f;
    const float z11 = t7 + z3, z13 = t7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

}  // namespace

// Bits into bytes, a 0xFF byte followed by a 0x00 as the entropy-coded data needs.
class RowReusingJpegEncoder::BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(std::uint32_t bits, int count) {
        buffer_ = buffer_ << count | (bits & ((1u << count) - 1));
        filled_ += count;
        while (filled_ >= 8) {
            filled_ -= 8;
            const auto byte = static_cast<std::uint8_t>(buffer_ >> filled_);
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0x00);
        }
    }
    void Put(const HuffmanCode& code) { Put(code.code, code.length); }
    // The last byte filled up with 1 bits, as before a marker.
    void Flush() {
        if (filled_ > 0) Put(0x7F, 8 - filled_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t buffer_ = 0;
    int filled_ = 0;
};

namespace {

template <std::size_t Symbols>
std::vector<std::uint16_t> CodesOf(const std::uint8_t (&counts)[16], const std::uint8_t (&symbols)[Symbols],
                                   std::vector<std::uint8_t>& lengths) {
    std::vector<std::uint16_t> codes(256, 0);
    lengths.assign(256, 0);
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i, ++k) {
            codes[symbols[k]] = static_cast<std::uint16_t>(code++);
            lengths[symbols[k]] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

}  // namespace

RowReusingJpegEncoder::RowReusingJpegEncoder(int width, int height, int quality)
    : width_(std::clamp(width, 1, 65535)),
      height_(std::clamp(height, 1, 65535)),
      macroblocks_across_((width_ + 15) / 16),
      macroblock_rows_((height_ + 15) / 16) {
    ScaleQuant(kLumaQuant, quality, luma_quant_, luma_divisors_);
    ScaleQuant(kChromaQuant, quality, chroma_quant_, chroma_divisors_);
    auto table = [](const auto& counts, const auto& symbols) {
        std::vector<std::uint8_t> lengths;
        const auto codes = CodesOf(counts, symbols, lengths);
        HuffmanTable result(256);
        for (int s = 0; s < 256; ++s) result[s] = {codes[s], lengths[s]};
        return result;
    };
    luma_dc_ = table(kLumaDcCounts, kDcSymbols);
    chroma_dc_ = table(kChromaDcCounts, kDcSymbols);
    luma_ac_ = table(kLumaAcCounts, kLumaAcSymbols);
    chroma_ac_ = table(kChromaAcCounts, kChromaAcSymbols);
    WriteHeader(header_);
}

void RowReusingJpegEncoder::WriteHeader(std::vector<std::uint8_t>& out) const {
    out.clear();
    out.push_back(0xFF);
    out.push_back(0xD8);
    const std::uint8_t jfif[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    std::vector<std::uint8_t> body;
    Append(body, jfif);
    PutSegment(out, 0xE0, body);
    body.clear();
    body.push_back(0x00);
    Append(body, luma_quant_);
    body.push_back(0x01);
    Append(body, chroma_quant_);
    PutSegment(out, 0xDB, body);
    // Baseline, 8 bits, three components: Y sampled 2 x 2, Cb and Cr 1 x 1.
    body.clear();
    body.push_back(8);
    Put16(body, static_cast<std::size_t>(height_));
    Put16(body, static_cast<std::size_t>(width_));
    const std::uint8_t components[] = {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    Append(body, components);
    PutSegment(out, 0xC0, body);
    body.clear();
    AppendHuffmanTable(body, 0x00, kLumaDcCounts, kDcSymbols);
    AppendHuffmanTable(body, 0x10, kLumaAcCounts, kLumaAcSymbols);
    AppendHuffmanTable(body, 0x01, kChromaDcCounts, kDcSymbols);
    AppendHuffmanTable(body, 0x11, kChromaAcCounts, kChromaAcSymbols);
    PutSegment(out, 0xC4, body);
    // A restart interval of one row of macroblocks.
    body.clear();
    Put16(body, static_cast<std::size_t>(macroblocks_across_));
    PutSegment(out, 0xDD, body);
    const std::uint8_t scan[] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    body.clear();
    Append(body, scan);
    PutSegment(out, 0xDA, body);
}

std::vector<std::uint8_t> RowReusingJpegEncoder::Encode(const std::uint8_t* bgr, std::size_t stride) {
    std::vector<std::uint8_t> out = header_;
    out.reserve(header_.size() + static_cast<std::size_t>(width_) * height_ / 4);
    for (int row = 0; row < macroblock_rows_; ++row) {
        if (row > 0) {
            out.push_back(0xFF);
            out.push_back(static_cast<std::uint8_t>(0xD0 + (row - 1) % 8));
        }
        if (row == 0 || !SameMacroblockRows(bgr, stride, row - 1, row)) {
            row_bytes_.clear();
            EncodeMacroblockRow(bgr, stride, row * 16, row_bytes_);
        }
        out.insert(out.end(), row_bytes_.begin(), row_bytes_.end());
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

bool RowReusingJpegEncoder::SameMacroblockRows(const std::uint8_t* bgr, std::size_t stride, int a, int b) const {
    const std::size_t bytes = static_cast<std::size_t>(width_) * 3;
    for (int y = 0; y < 16; ++y) {
        const int rowA = std::min(a * 16 + y, height_ - 1), rowB = std::min(b * 16 + y, height_ - 1);
        if (std::memcmp(bgr + static_cast<std::size_t>(rowA) * stride, bgr + static_cast<std::size_t>(rowB) * stride,
                        bytes) != 0)
            return false;
    }
    return true;
}

void RowReusingJpegEncoder::EncodeMacroblockRow(const std::uint8_t* bgr, std::size_t stride, int top,
                                                std::vector<std::uint8_t>& out) {
    // The row's 16 picture rows as level-shifted Y, and Cb and Cr averaged over 2 x 2 pixels,
    // the picture's last column and row repeated to fill whole macroblocks.
    const int paddedWidth = macroblocks_across_ * 16;
    std::vector<float> luma(static_cast<std::size_t>(paddedWidth) * 16);
    std::vector<float> cb(static_cast<std::size_t>(paddedWidth / 2) * 8), cr(cb.size());
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* line = bgr + static_cast<std::size_t>(std::min(top + y, height_ - 1)) * stride;
        float* lumaLine = &luma[static_cast<std::size_t>(y) * paddedWidth];
        float* cbLine = &cb[static_cast<std::size_t>(y / 2) * (paddedWidth / 2)];
        float* crLine = &cr[static_cast<std::size_t>(y / 2) * (paddedWidth / 2)];
        for (int x = 0; x < paddedWidth; ++x) {
            const std::uint8_t* p = line + static_cast<std::size_t>(std::min(x, width_ - 1)) * 3;
            const float b = p[0], g = p[1], r = p[2];
            lumaLine[x] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
            cbLine[x / 2] += 0.25f * (-0.168736f * r - 0.331264f * g + 0.5f * b);
            crLine[x / 2] += 0.25f * (0.5f * r - 0.418688f * g - 0.081312f * b);
        }
    }
    BitWriter bits(out);
    int lumaDc = 0, cbDc = 0, crDc = 0;
    float block[64];
    auto take = [&](const std::vector<float>& plane, int planeWidth, int x0, int y0) {
        for (int y = 0; y < 8; ++y)
            std::memcpy(&block[y * 8], &plane[static_cast<std::size_t>(y0 + y) * planeWidth + x0], 8 * sizeof(float));
    };
    for (int mb = 0; mb < macroblocks_across_; ++mb) {
        for (int part = 0; part < 4; ++part) {
            take(luma, paddedWidth, mb * 16 + (part % 2) * 8, (part / 2) * 8);
            EncodeBlock(bits, block, luma_divisors_, lumaDc, luma_dc_, luma_ac_);
        }
        take(cb, paddedWidth / 2, mb * 8, 0);
        EncodeBlock(bits, block, chroma_divisors_, cbDc, chroma_dc_, chroma_ac_);
        take(cr, paddedWidth / 2, mb * 8, 0);
        EncodeBlock(bits, block, chroma_divisors_, crDc, chroma_dc_, chroma_ac_);
    }
    bits.Flush();
}

void RowReusingJpegEncoder::EncodeBlock(BitWriter& bits, float (&block)[64], const float (&divisors)[64],
                                        int& previousDc, const HuffmanTable& dc, const HuffmanTable& ac) const {
    for (int row = 0; row < 8; ++row) Dct8(&block[row * 8], 1);
    for (int column = 0; column < 8; ++column) Dct8(&block[column], 8);
    int coefficients[64];
    for (int k = 0; k < 64; ++k) {
        const float value = block[kZigzag[k]] * divisors[kZigzag[k]];
        coefficients[k] = static_cast<int>(value + 16384.5f) - 16384;  // rounded half up
    }
    // The magnitude's category and its bits (a negative value as its ones' complement).
    auto putValue = [&](const HuffmanTable& table, int symbolHigh, int value) {
        const int magnitude = value < 0 ? -value : value;
        int category = 0;
        while ((magnitude >> category) != 0) ++category;
        bits.Put(table[static_cast<std::size_t>(symbolHigh << 4 | category)]);
        if (category > 0) bits.Put(static_cast<std::uint32_t>(value < 0 ? value - 1 : value), category);
    };
    putValue(dc, 0, coefficients[0] - previousDc);
    previousDc = coefficients[0];
    int zeros = 0;
    for (int k = 1; k < 64; ++k) {
        if (coefficients[k] == 0) {
            ++zeros;
            continue;
        }
        for (; zeros >= 16; zeros -= 16) bits.Put(ac[0xF0]);
        putValue(ac, zeros, coefficients[k]);
        zeros = 0;
    }
    if (zeros > 0) bits.Put(ac[0x00]);
}

}  // namespace tolvi::media
