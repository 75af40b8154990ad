#pragma once
// A baseline JPEG encoder of its own for pictures made of repeated rows, as a camera's test
// picture is: JFIF, 4:2:0, the standard Huffman tables, quantisation as libjpeg's quality
// setting, and a restart marker after every row of macroblocks (16 picture rows). Each such
// row is so coded on its own, and a row of macroblocks whose pixels equal the row above it is
// not coded again: its bytes are copied. A picture of bands (a code band, colour bars) then
// costs a few rows of coding. Plain C++ over bytes, without system headers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvi::media {

class RowReusingJpegEncoder {
public:
    // width and height in pixels (1 to 65535); quality 1 to 100, as libjpeg's.
    RowReusingJpegEncoder(int width, int height, int quality = 75);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The JPEG of a top-down picture of 24-bit BGR pixels whose rows lie stride bytes apart.
    std::vector<std::uint8_t> Encode(const std::uint8_t* bgrTopDown, std::size_t stride);

private:
    struct HuffmanCode {
        std::uint16_t code = 0;
        std::uint8_t length = 0;
    };
    using HuffmanTable = std::vector<HuffmanCode>;  // by symbol

    class BitWriter;

    void WriteHeader(std::vector<std::uint8_t>& out) const;
    // Codes the macroblock row whose top picture row is top into out.
    void EncodeMacroblockRow(const std::uint8_t* bgr, std::size_t stride, int top, std::vector<std::uint8_t>& out);
    void EncodeBlock(BitWriter& bits, float (&block)[64], const float (&divisors)[64], int& previousDc,
                     const HuffmanTable& dc, const HuffmanTable& ac) const;
    // Whether macroblock rows a and b (counted from 0) hold the same pixels.
    bool SameMacroblockRows(const std::uint8_t* bgr, std::size_t stride, int a, int b) const;

    int width_;
    int height_;
    int macroblocks_across_;
    int macroblock_rows_;
    std::uint8_t luma_quant_[64];    // in zigzag order, as the DQT segment holds them
    std::uint8_t chroma_quant_[64];  // the same
    float luma_divisors_[64];        // in natural order, with the DCT's scale
    float chroma_divisors_[64];
    HuffmanTable luma_dc_, luma_ac_, chroma_dc_, chroma_ac_;
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> row_bytes_;  // a macroblock row's coded bytes, reused by the rows equal to it
};

}  // namespace tolvi::media
