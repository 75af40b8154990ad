#include "h264_pcm_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "bit_writer.h"
#include "nal_units.h"

namespace tolvi::codec {
namespace {

constexpr std::uint32_t kProfileBaseline = 66;
constexpr std::uint32_t kConstrainedBaselineFlags = 0xC0;  // constraint_set0 and constraint_set1
constexpr std::uint32_t kMbTypeIPcm = 25;                  // in an I slice
constexpr std::uint32_t kSliceTypeAllI = 7;                // I, as every slice of the picture
constexpr int kLog2MaxFrameNum = 4;

// The lowest level whose largest frame holds this many macroblocks at 30 pictures a second
// (what cameras give). The bit rate of uncompressed samples is beyond every level's; decoders
// do not hold a stream to it.
std::uint32_t LevelFor(int macroblocks) {
    struct Level {
        int MaxFrameMbs;
        int MaxMbsPerSecond;
        std::uint32_t Idc;
    };
    constexpr Level levels[] = {{99, 1485, 10},      {396, 3000, 11},      {396, 6000, 12},      {396, 11880, 13},
                                {792, 19800, 21},    {1620, 20250, 22},    {1620, 40500, 30},    {3600, 108000, 31},
                                {5120, 216000, 32},  {8192, 245760, 40},   {8704, 522240, 42},   {22080, 589824, 50},
                                {36864, 983040, 51}, {36864, 2073600, 52}, {139264, 4177920, 60}};
    for (const auto& level : levels)
        if (macroblocks <= level.MaxFrameMbs && std::int64_t(macroblocks) * 30 <= level.MaxMbsPerSecond)
            return level.Idc;
    return 62;
}

std::vector<std::uint8_t> MakeSps(int width, int height, int widthInMbs, int heightInMbs) {
    BitWriter bits;
    bits.Bits(kProfileBaseline, 8);
    bits.Bits(kConstrainedBaselineFlags, 8);
    bits.Bits(LevelFor(widthInMbs * heightInMbs), 8);
    bits.Ue(0);                     // seq_parameter_set_id
    bits.Ue(kLog2MaxFrameNum - 4);  // log2_max_frame_num_minus4
    bits.Ue(2);                     // pic_order_cnt_type: order follows decoding
    bits.Ue(1);                     // max_num_ref_frames
    bits.Bit(0);                    // gaps_in_frame_num_value_allowed_flag
    bits.Ue(std::uint32_t(widthInMbs - 1));
    bits.Ue(std::uint32_t(heightInMbs - 1));
    bits.Bit(1);  // frame_mbs_only_flag
    bits.Bit(1);  // direct_8x8_inference_flag
    const int cropRight = widthInMbs * 16 - width;
    const int cropBottom = heightInMbs * 16 - height;
    const bool cropped = cropRight != 0 || cropBottom != 0;
    bits.Bit(cropped ? 1 : 0);
    if (cropped) {  // in units of two samples for 4:2:0 frames
        bits.Ue(0);
        bits.Ue(std::uint32_t(cropRight / 2));
        bits.Ue(0);
        bits.Ue(std::uint32_t(cropBottom / 2));
    }
    // Video usability: limited range, BT.601 (625-line) primaries, transfer and matrix.
    bits.Bit(1);      // vui_parameters_present_flag
    bits.Bit(0);      // aspect_ratio_info_present_flag
    bits.Bit(0);      // overscan_info_present_flag
    bits.Bit(1);      // video_signal_type_present_flag
    bits.Bits(5, 3);  // video_format: unspecified
    bits.Bit(0);      // video_full_range_flag
    bits.Bit(1);      // colour_description_present_flag
    bits.Bits(6, 8);  // colour_primaries
    bits.Bits(6, 8);  // transfer_characteristics
    bits.Bits(6, 8);  // matrix_coefficients
    bits.Bit(0);      // chroma_loc_info_present_flag
    bits.Bit(0);      // timing_info_present_flag
    bits.Bit(0);      // nal_hrd_parameters_present_flag
    bits.Bit(0);      // vcl_hrd_parameters_present_flag
    bits.Bit(0);      // pic_struct_present_flag
    bits.Bit(0);      // bitstream_restriction_flag
    bits.TrailingBits();
    return MakeNalUnit(NalUnitType::SequenceParameterSet, 3, bits.Written());
}

std::vector<std::uint8_t> MakePps() {
    BitWriter bits;
    bits.Ue(0);       // pic_parameter_set_id
    bits.Ue(0);       // seq_parameter_set_id
    bits.Bit(0);      // entropy_coding_mode_flag: CAVLC
    bits.Bit(0);      // bottom_field_pic_order_in_frame_present_flag
    bits.Ue(0);       // num_slice_groups_minus1
    bits.Ue(0);       // num_ref_idx_l0_default_active_minus1
    bits.Ue(0);       // num_ref_idx_l1_default_active_minus1
    bits.Bit(0);      // weighted_pred_flag
    bits.Bits(0, 2);  // weighted_bipred_idc
    bits.Se(0);       // pic_init_qp_minus26
    bits.Se(0);       // pic_init_qs_minus26
    bits.Se(0);       // chroma_qp_index_offset
    bits.Bit(1);      // deblocking_filter_control_present_flag
    bits.Bit(0);      // constrained_intra_pred_flag
    bits.Bit(0);      // redundant_pic_cnt_present_flag
    bits.TrailingBits();
    return MakeNalUnit(NalUnitType::PictureParameterSet, 3, bits.Written());
}

}  // namespace

H264PcmEncoder::H264PcmEncoder(int width, int height)
    : width_(width), height_(height), widthInMbs_((width + 15) / 16), heightInMbs_((height + 15) / 16) {
    if (width < 2 || height < 2 || width > 8192 || height > 8192 || width % 2 != 0 || height % 2 != 0)
        throw std::invalid_argument("H.264 picture size must be even, from 2 to 8192");
    sps_ = MakeSps(width_, height_, widthInMbs_, heightInMbs_);
    pps_ = MakePps();
}

std::vector<std::uint8_t> H264PcmEncoder::EncodePicture(const Nv12View& picture) {
    const auto needs = [](std::span<const std::uint8_t> plane, int stride, int width, int rows) {
        return stride >= width && plane.size() >= std::size_t(stride) * std::size_t(rows - 1) + std::size_t(width);
    };
    if (picture.Width != width_ || picture.Height != height_ ||
        !needs(picture.Luma, picture.LumaStride, width_, height_) ||
        !needs(picture.Chroma, picture.ChromaStride, width_, height_ / 2))
        throw std::invalid_argument("NV12 picture does not match the encoder's size");

    BitWriter bits;
    // slice_header()
    bits.Ue(0);  // first_mb_in_slice
    bits.Ue(kSliceTypeAllI);
    bits.Ue(0);                      // pic_parameter_set_id
    bits.Bits(0, kLog2MaxFrameNum);  // frame_num: 0 in an IDR picture
    bits.Ue(idrPictureId_);          // idr_pic_id: two IDR pictures in a row differ
    idrPictureId_ ^= 1;
    bits.Bit(0);  // no_output_of_prior_pics_flag
    bits.Bit(0);  // long_term_reference_flag
    bits.Se(0);   // slice_qp_delta
    bits.Ue(1);   // disable_deblocking_filter_idc: off

    // slice_data(): every macroblock I_PCM, samples beyond the picture's edge repeating it.
    std::uint8_t samples[384];
    for (int mbY = 0; mbY < heightInMbs_; ++mbY) {
        for (int mbX = 0; mbX < widthInMbs_; ++mbX) {
            bits.Ue(kMbTypeIPcm);
            bits.ZerosToByte();  // pcm_alignment_zero_bit
            std::uint8_t* out = samples;
            for (int y = 0; y < 16; ++y) {
                const int row = std::min(mbY * 16 + y, height_ - 1);
                const std::uint8_t* line = picture.Luma.data() + std::size_t(row) * std::size_t(picture.LumaStride);
                for (int x = 0; x < 16; ++x) *out++ = line[std::min(mbX * 16 + x, width_ - 1)];
            }
            for (int component = 0; component < 2; ++component) {  // Cb, then Cr
                for (int y = 0; y < 8; ++y) {
                    const int row = std::min(mbY * 8 + y, height_ / 2 - 1);
                    const std::uint8_t* line =
                        picture.Chroma.data() + std::size_t(row) * std::size_t(picture.ChromaStride);
                    for (int x = 0; x < 8; ++x) *out++ = line[2 * std::min(mbX * 8 + x, width_ / 2 - 1) + component];
                }
            }
            bits.Bytes(samples);
        }
    }
    bits.TrailingBits();
    return MakeNalUnit(NalUnitType::IdrSlice, 3, bits.Written());
}

}  // namespace tolvi::codec
