// An H.264 encoder of the simplest form the standard allows: every picture an IDR picture of
// one slice whose macroblocks are all I_PCM, the samples carried as they are (Constrained
// Baseline profile, CAVLC, no deblocking). Nothing is lost: a decoder gives back the NV12
// pictures it was given, to the byte. A frame is large (384 bytes a macroblock), which is
// what a stand-in for a real encoder can afford.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::codec {

// One NV12 picture: the luma plane, then the chroma plane of interleaved Cb, Cr pairs at half
// the width and height. Strides in bytes.
struct Nv12View {
    int Width = 0;
    int Height = 0;
    std::span<const std::uint8_t> Luma;
    int LumaStride = 0;
    std::span<const std::uint8_t> Chroma;
    int ChromaStride = 0;
};

class H264PcmEncoder {
public:
    // Even sizes from 2 x 2 to 8192 x 8192; sizes that are not multiples of 16 are coded in
    // whole macroblocks and cropped back. Throws std::invalid_argument for others.
    H264PcmEncoder(int width, int height);

    // The sequence and picture parameter sets as NAL units (header byte, no start code).
    const std::vector<std::uint8_t>& SequenceParameterSet() const { return sps_; }
    const std::vector<std::uint8_t>& PictureParameterSet() const { return pps_; }

    // One picture as an IDR slice NAL unit (header byte, no start code); every picture is a
    // key frame. Throws std::invalid_argument for a picture of another size or planes too short.
    std::vector<std::uint8_t> EncodePicture(const Nv12View& picture);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
    int widthInMbs_;
    int heightInMbs_;
    std::uint32_t idrPictureId_ = 0;
    std::vector<std::uint8_t> sps_;
    std::vector<std::uint8_t> pps_;
};

}  // namespace tolvi::codec
