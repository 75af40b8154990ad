// The bitstream pieces under the stand-in encoders: Exp-Golomb codes, the escaping of NAL
// unit payloads, the AAC decoder configuration and the number of frames the sound makes, and
// the pictures' sizes the H.264 encoder takes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "media/codec/aac_silence_encoder.h"
#include "media/codec/bit_writer.h"
#include "media/codec/h264_pcm_encoder.h"
#include "media/codec/nal_units.h"

using namespace tolvi::codec;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CodecBitstream, ExpGolombCodes) {
    struct Case {
        bool Signed;
        std::int32_t Value;
        Bytes Expected;  // the code, then a stop bit and zeros to the byte's end
    };
    const Case cases[] = {
        {false, 0, {0b1'1000000}},
        {false, 1, {0b010'10000}},
        {false, 2, {0b011'10000}},
        {false, 25, {0b00001101, 0b0'1000000}},  // I_PCM's mb_type: 0000 11010
        {true, 1, {0b010'10000}},
        {true, -1, {0b011'10000}},
        {true, 2, {0b00100'100}},
        {false, std::int32_t(0xFFFFFFFE), {0, 0, 0, 0b0000000'1, 0xFF, 0xFF, 0xFF, 0xFF}},  // 31 zeros, 32 ones
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        BitWriter bits;
        if (c.Signed)
            bits.Se(c.Value);
        else
            bits.Ue(std::uint32_t(c.Value));
        bits.TrailingBits();
        EXPECT_EQ(bits.Written(), c.Expected);
    }
}

TEST(CodecBitstream, NalUnitPayloadsEscapeStartCodes) {
    struct Case {
        Bytes Payload;
        Bytes Unit;  // after the header byte
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}},
        {{0, 0, 0, 0x80}, {0, 0, 3, 0, 0x80}},
        {{0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4}, {0, 0, 3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0, 4}},
        {{0, 0, 0, 0, 0, 0x80}, {0, 0, 3, 0, 0, 3, 0, 0x80}},
        {{0, 0x80, 0, 0, 0x80}, {0, 0x80, 0, 0, 0x80}},
    };
    for (const auto& c : cases) {
        const Bytes unit = MakeNalUnit(NalUnitType::IdrSlice, 3, c.Payload);
        ASSERT_FALSE(unit.empty());
        EXPECT_EQ(unit[0], 0x65);  // nal_ref_idc 3, type 5
        EXPECT_EQ(Bytes(unit.begin() + 1, unit.end()), c.Unit);
    }
    Bytes stream;
    AppendWithStartCode(stream, Bytes{0x67, 1});
    AppendWithLength(stream, Bytes{0x68, 2, 3});
    EXPECT_EQ(stream, (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 3, 0x68, 2, 3}));
}

TEST(CodecBitstream, H264EncoderTakesEvenSizesOnly) {
    for (auto [width, height] : {std::pair{0, 2}, {3, 2}, {2, 5}, {8194, 2}, {-2, 2}})
        EXPECT_THROW(H264PcmEncoder(width, height), std::invalid_argument) << width << "x" << height;
    H264PcmEncoder encoder(32, 16);
    EXPECT_EQ(encoder.SequenceParameterSet()[0], 0x67);
    EXPECT_EQ(encoder.SequenceParameterSet()[1], 66);  // baseline
    EXPECT_EQ(encoder.PictureParameterSet()[0], 0x68);
    const Bytes luma(32 * 16, 16), chroma(32 * 8, 128), shortChroma(32 * 8 - 1, 128);
    EXPECT_THROW(encoder.EncodePicture({32, 16, luma, 32, shortChroma, 32}), std::invalid_argument);
    EXPECT_THROW(encoder.EncodePicture({30, 16, luma, 32, chroma, 32}), std::invalid_argument);
    // Two macroblocks of 384 samples each, behind the slice header.
    EXPECT_GT(encoder.EncodePicture({32, 16, luma, 32, chroma, 32}).size(), 2u * 384u);
}

TEST(CodecBitstream, AacConfigurationAndFrames) {
    struct Case {
        int Rate, Channels;
        Bytes Config;
    };
    const Case cases[] = {{48000, 2, {0x11, 0x90}}, {44100, 2, {0x12, 0x10}}, {8000, 1, {0x15, 0x88}}};
    for (const auto& c : cases) EXPECT_EQ(AacSilenceEncoder(c.Rate, c.Channels).AudioSpecificConfig(), c.Config);
    EXPECT_THROW(AacSilenceEncoder(47999, 2), std::invalid_argument);
    EXPECT_THROW(AacSilenceEncoder(48000, 3), std::invalid_argument);

    // Stereo: a frame for every 2048 interleaved samples; the rest waits for more or the flush.
    AacSilenceEncoder stereo(48000, 2);
    EXPECT_EQ(stereo.Push(std::vector<std::int16_t>(2047)).size(), 0u);
    EXPECT_EQ(stereo.Push(std::vector<std::int16_t>(1 + 2 * 2048 + 10)).size(), 3u);
    const auto last = stereo.Flush();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].size(), 7u);  // a channel pair element of two empty channels, then the end
    EXPECT_EQ(stereo.Flush().size(), 0u);
    AacSilenceEncoder mono(8000, 1);
    const auto frames = mono.Push(std::vector<std::int16_t>(1024));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (Bytes{0x00, 0xC8, 0x00, 0x07}));  // SCE, gain 100, max_sfb 0, no tools, END
}

}  // namespace
