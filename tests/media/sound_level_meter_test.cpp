// The sound level meter between a scripted microphone and a sink (as in a recording) or at the
// end of its branch (as in the preview): the sound passes untouched, and the latest tenth's
// level and any clip since last asked are there to read.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filter_chain.h"
#include "filterkit/formats.h"
#include "media/filters/sound_level_meter.h"
#include "sample_sink.h"

using namespace tolvi::media;
using namespace tolvi::test;
using media_test::FilterChain;

namespace {

constexpr REFERENCE_TIME kTwentieth = 500'000;

// 16-bit mono at 8000 Hz in buffers of 50 ms (400 samples): each tenth of a second one peak of
// the height given (the rest quiet), so each window's level is known.
std::vector<ScriptedSample> Tenths(const std::vector<std::int16_t>& peaks) {
    std::vector<ScriptedSample> buffers;
    for (size_t t = 0; t < peaks.size(); ++t)
        for (int half = 0; half < 2; ++half) {
            std::vector<std::uint8_t> bytes(800, 0);
            if (half == 1) {
                const auto peak = std::uint16_t(peaks[t]);
                bytes[300] = std::uint8_t(peak & 0xFF);
                bytes[301] = std::uint8_t(peak >> 8);
            }
            const REFERENCE_TIME start = REFERENCE_TIME(2 * t + half) * kTwentieth;
            buffers.push_back({start, start + kTwentieth, std::move(bytes)});
        }
    return buffers;
}

TEST(SoundLevelMeter, PublishesTheLatestTenthsPeakAndAClipUntilAskedWhileTheSoundPassesUntouched) {
    ComScope com;
    // A clip in the second tenth, then quieter: the last tenth peaks at a tenth of full scale.
    const std::vector<std::int16_t> peaks = {16384, -32768, 8000, 3277};
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the end of the preview's branch" : "before a sink, as in a recording");
        const auto buffers = Tenths(peaks);
        auto source = MakeScriptedSource(filterkit::MakePcmAudioType(8000, 16, 1), buffers);
        auto meter = MakeSoundLevelMeter();
        auto sink = SampleSink::Make(MEDIATYPE_Audio);
        FilterChain chain;
        if (ending)
            ASSERT_EQ(chain.Connect({source.Get(), meter.Get()}), S_OK);
        else
            ASSERT_EQ(chain.Connect({source.Get(), meter.Get(), sink.Get()}), S_OK);
        EXPECT_EQ(meter->Latest().Level.PeakDb, kLevelFloorDb) << "before any sound";

        chain.RunUntilDelivered(*source.Get());
        const auto reading = meter->Latest();
        EXPECT_EQ(reading.Windows, peaks.size());
        EXPECT_NEAR(reading.Level.PeakDb, -20.0, 0.01);
        EXPECT_FALSE(reading.Level.Clipped) << "the last tenth did not clip";
        EXPECT_TRUE(meter->TakeClipped()) << "an earlier one did";
        EXPECT_FALSE(meter->TakeClipped()) << "asked once";
        if (!ending) {
            std::vector<std::uint8_t> sent;
            for (const auto& b : buffers) sent.insert(sent.end(), b.data.begin(), b.data.end());
            EXPECT_TRUE(sink->AudioBytes() == sent);
            EXPECT_TRUE(meter->Output().PassesAllocatorThrough()) << "the microphone's buffers, not copies";
        }
        chain.control->Stop();
        EXPECT_EQ(meter->Latest().Level.PeakDb, kLevelFloorDb) << "stopped, the meter falls";
    }
}

TEST(SoundLevelMeter, TakesEightAndSixteenBitPcmInOneOrTwoChannelsOnly) {
    struct Case {
        filterkit::MediaType Type;
        bool Taken;
    };
    filterkit::MediaType video = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 4, 4, 24, 333333);
    filterkit::MediaType float32 = filterkit::MakePcmAudioType(8000, 16, 1);
    float32.FormatAs<WAVEFORMATEX>()->wBitsPerSample = 32;
    const Case cases[] = {{filterkit::MakePcmAudioType(44100, 16, 2), true},
                          {filterkit::MakePcmAudioType(11025, 8, 1), true},
                          {float32, false},
                          {video, false}};
    ComScope com;
    for (const Case& c : cases) {
        auto meter = MakeSoundLevelMeter();
        EXPECT_EQ(FirstPin(meter.Get(), PINDIR_INPUT)->QueryAccept(&c.Type.Get()) == S_OK, c.Taken);
    }
}

}  // namespace
