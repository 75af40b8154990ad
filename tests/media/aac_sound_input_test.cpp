// The sound made for the AAC encoder from a device's PCM: the rate it is given, 8-bit samples
// widened, and another rate converted without seams where the pieces meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "media/filters/aac_sound_input.h"

namespace {

using tolvi::media::AacSampleRateFor;
using tolvi::media::AacSoundInput;
using tolvi::media::PcmLayout;

std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(std::uint8_t(std::uint16_t(s) & 0xFF));
        bytes.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    return bytes;
}

TEST(AacSoundInput, TheEncodersRateForEachDeviceRate) {
    EXPECT_EQ(AacSampleRateFor(44100), 44100);
    EXPECT_EQ(AacSampleRateFor(22050), 44100);
    EXPECT_EQ(AacSampleRateFor(11025), 44100);
    EXPECT_EQ(AacSampleRateFor(48000), 48000);
    EXPECT_EQ(AacSampleRateFor(8000), 48000);
    EXPECT_EQ(AacSampleRateFor(32000), 48000);
}

TEST(AacSoundInput, SixteenBitsAtTheEncodersRatePassAsTheyAreAndEightBitsAreWidened) {
    AacSoundInput stereo(PcmLayout{48000, 2, 16});
    std::vector<std::int16_t> out;
    stereo.Convert(Pcm16({1, -2, 300, -32768, 7}), out);  // the odd last sample is half a frame
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, -2, 300, -32768}));
    EXPECT_EQ(stereo.FramesMade(), 2);

    AacSoundInput eight(PcmLayout{44100, 1, 8});
    out.clear();
    eight.Convert(std::vector<std::uint8_t>{128, 255, 0}, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256}));
}

// A ramp at 22.05 kHz comes out at 44.1 kHz with a sample between each two, the same whether
// it comes in one piece or in pieces of any length.
TEST(AacSoundInput, AnotherRateIsInterpolatedWithoutSeams) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(std::int16_t(i * 100));
    const auto bytes = Pcm16(ramp);
    AacSoundInput whole(PcmLayout{22050, 1, 16});
    std::vector<std::int16_t> once;
    whole.Convert(bytes, once);
    ASSERT_GE(once.size(), 197u);
    for (std::size_t n = 0; n < 197; ++n) EXPECT_EQ(once[n], std::int16_t(n * 50)) << n;

    for (std::size_t piece : {1u, 3u, 7u, 64u}) {
        AacSoundInput pieces(PcmLayout{22050, 1, 16});
        std::vector<std::int16_t> out;
        for (std::size_t at = 0; at < bytes.size(); at += piece * 2)
            pieces.Convert(std::span(bytes).subspan(at, std::min(piece * 2, bytes.size() - at)), out);
        EXPECT_EQ(out, once) << "pieces of " << piece;
        EXPECT_EQ(pieces.FramesMade(), std::int64_t(once.size()));
    }
}

TEST(AacSoundInput, ALayoutTheEncoderCannotBeGivenIsRefused) {
    EXPECT_THROW(AacSoundInput(PcmLayout{44100, 6, 16}), std::invalid_argument);
    EXPECT_THROW(AacSoundInput(PcmLayout{44100, 2, 24}), std::invalid_argument);
    EXPECT_THROW(AacSoundInput(PcmLayout{0, 2, 16}), std::invalid_argument);
}

}  // namespace
