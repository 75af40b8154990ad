// The meter's arithmetic: decibels of a peak within the meter's range, and the peak and the
// clip of each window of 8- and 16-bit sound fed in buffers that split frames and windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "media/filters/sound_level.h"

using namespace tolvi::media;

namespace {

TEST(SoundLevel, DecibelsOfAPeakLieBetweenTheFloorAndFullScale) {
    EXPECT_EQ(PeakToDecibels(0.0), kLevelFloorDb) << "silence";
    EXPECT_EQ(PeakToDecibels(1.0), 0.0) << "full scale";
    EXPECT_EQ(PeakToDecibels(2.0), 0.0) << "beyond full scale";
    EXPECT_NEAR(PeakToDecibels(0.5), -6.0206, 1e-3);
    EXPECT_NEAR(PeakToDecibels(0.01), -40.0, 1e-9);
    EXPECT_EQ(PeakToDecibels(1e-4), kLevelFloorDb) << "-80 dB shows as the floor";
    EXPECT_EQ(PeakToDecibels(-1.0), kLevelFloorDb);
    EXPECT_EQ(PeakToDecibels(std::numeric_limits<double>::quiet_NaN()), kLevelFloorDb);
}

std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t s : samples) {
        bytes.push_back(std::uint8_t(std::uint16_t(s) & 0xFF));
        bytes.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    return bytes;
}

// Windows of 4 frames, the bytes fed in pieces of 3 (splitting samples and windows alike).
std::vector<SoundLevel> Windows(int bits, int block, const std::vector<std::uint8_t>& bytes) {
    PeakWindow window(bits, block, 4);
    std::vector<SoundLevel> levels;
    for (size_t at = 0; at < bytes.size(); at += 3)
        window.Feed(bytes.data() + at, std::min<size_t>(3, bytes.size() - at),
                    [&](const SoundLevel& level) { levels.push_back(level); });
    return levels;
}

TEST(SoundLevel, EachWindowsPeakAndClipAcrossBuffersAndChannels) {
    // 16-bit stereo: the loudest sample of either channel counts; 8 frames make two windows, a
    // ninth frame begins a third that is not reported.
    const auto stereo = Windows(16, 4,
                                Pcm16({0, 0, 100, -16384, 50, 0, 0, 0,  // half scale (negative)
                                       0, 32767, 0, 0, 0, 0, 0, 0,      // the top: clipped
                                       30000, 30000}));
    ASSERT_EQ(stereo.size(), 2u);
    EXPECT_NEAR(stereo[0].PeakDb, -6.0206, 1e-3);
    EXPECT_FALSE(stereo[0].Clipped);
    EXPECT_NEAR(stereo[1].PeakDb, 0.0, 1e-3);
    EXPECT_TRUE(stereo[1].Clipped);

    const auto bottom = Windows(16, 2, Pcm16({0, -32768, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(bottom.size(), 2u);
    EXPECT_EQ(bottom[0].PeakDb, 0.0);
    EXPECT_TRUE(bottom[0].Clipped) << "the bottom of the scale";
    EXPECT_EQ(bottom[1].PeakDb, kLevelFloorDb) << "a silent window";
    EXPECT_FALSE(bottom[1].Clipped) << "the clip is the window's, not kept";

    // 8-bit mono: unsigned, silence at 128; 0 and 255 are full scale.
    const auto eight = Windows(8, 1, {128, 128, 128, 128, 128, 192, 128, 128, 255, 128, 128, 128, 0, 128, 128, 128});
    ASSERT_EQ(eight.size(), 4u);
    EXPECT_EQ(eight[0].PeakDb, kLevelFloorDb);
    EXPECT_NEAR(eight[1].PeakDb, -6.0206, 1e-3);
    EXPECT_FALSE(eight[1].Clipped);
    EXPECT_TRUE(eight[2].Clipped);
    EXPECT_TRUE(eight[3].Clipped);
    EXPECT_EQ(eight[3].PeakDb, 0.0);
}

TEST(SoundLevel, ARestartedWindowForgetsTheFramesBegun) {
    PeakWindow window(16, 2, 4);
    std::vector<SoundLevel> levels;
    const auto collect = [&](const SoundLevel& level) { levels.push_back(level); };
    const auto loud = Pcm16({20000, 20000, 20000});
    window.Feed(loud.data(), loud.size() - 1, collect);  // two and a half frames
    window.Restart();
    const auto quiet = Pcm16({0, 0, 0, 0});
    window.Feed(quiet.data(), quiet.size(), collect);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].PeakDb, kLevelFloorDb);
}

}  // namespace
