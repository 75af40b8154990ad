// Camera pictures to NV12, the picture an H.264 encoder takes: RGB24 and RGB32 (blue, green,
// red order, as Windows lays them) and YUY2, with BT.601 limited-range (studio swing)
// coefficients. Chroma is the average of each 2 x 2 block (of each pair of rows for YUY2); an
// odd last column or row is averaged with itself.
#pragma once
#include <cstdint>
#include <span>

namespace tolvi::mp4 {

enum class SourceFormat { Rgb24, Rgb32, Yuy2 };

struct SourcePicture {
    SourceFormat Format = SourceFormat::Rgb24;
    int Width = 0;
    int Height = 0;
    std::span<const std::uint8_t> Pixels;
    int Stride = 0;         // bytes from one row in memory to the next
    bool BottomUp = false;  // the first row in memory is the picture's bottom row
};

struct Nv12Target {
    std::span<std::uint8_t> Luma;  // Height rows of LumaStride bytes
    int LumaStride = 0;
    std::span<std::uint8_t> Chroma;  // (Height + 1) / 2 rows of Cb, Cr pairs
    int ChromaStride = 0;
};

// Converts `source` into `target`, top row first. Throws std::invalid_argument when a plane
// or stride is too small for the picture (nothing written then).
void ConvertToNv12(const SourcePicture& source, const Nv12Target& target);

}  // namespace tolvi::mp4
