// The silence filler alone: scripted sound with gaps in its time stamps through the filter
// into a sink. What comes out is the sound as it came, with silence where the stamps leave
// more than 100 ms, so the byte count keeps time with the stamps.
#include <gtest/gtest.h>

#include <dshow.h>

#include <string>
#include <vector>

#include "com_helpers.h"
#include "filterkit/formats.h"
#include "media/filters/silence_filler.h"
#include "sample_sink.h"
#include "scripted_source.h"

using namespace tolvi::test;
using filterkit::ComPtr;

namespace {

constexpr REFERENCE_TIME kTenth = 1'000'000;
constexpr REFERENCE_TIME kDay = 864'000'000'000;

struct Gap {
    int before;              // the buffer the gap comes before
    REFERENCE_TIME seconds;  // how far its stamp (and those after it) jump, 100 ns
};

// Buffers of a tenth of a second, each byte its number (never 0 or 0x80), stamped n/10 s plus
// the gaps before them.
std::vector<ScriptedSample> TenthBuffers(int count, long bytesPerTenth, std::vector<Gap> gaps) {
    std::vector<ScriptedSample> buffers;
    REFERENCE_TIME shift = 0;
    for (int n = 0; n < count; ++n) {
        for (const Gap& g : gaps)
            if (g.before == n) shift += g.seconds;
        const REFERENCE_TIME start = n * kTenth + shift;
        buffers.push_back({start, start + kTenth, std::vector<std::uint8_t>(bytesPerTenth, std::uint8_t(1 + n % 100))});
    }
    return buffers;
}

TEST(SilenceFiller, FillsGapsOver100msInTheSoundsTimeStampsWithSilence) {
    ComScope com;
    struct Case {
        const char* name;
        WORD bits;
        std::vector<Gap> gaps;
        REFERENCE_TIME silence;  // expected in all
        std::uint64_t gaps_filled;
        std::uint64_t jumps;
    };
    const Case cases[] = {
        {"steady sound", 16, {}, 0, 0, 0},
        {"a drop-out of 3 s", 16, {{10, 30'000'000}}, 30'000'000, 1, 0},
        {"a drop-out of 3 s, 8-bit", 8, {{10, 30'000'000}}, 30'000'000, 1, 0},
        {"two drop-outs, 250 ms and 1 s", 16, {{5, 2'500'000}, {12, 10'000'000}}, 12'500'000, 2, 0},
        {"a late buffer of 80 ms is left", 16, {{10, 800'000}}, 0, 0, 0},
        {"a clock that jumps a day is not filled", 16, {{10, kDay}}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WORD block = WORD(c.bits / 8);
        const long perTenth = 8000 / 10 * block;  // 8000 Hz mono
        const int count = 20;
        auto type = filterkit::MakePcmAudioType(8000, c.bits, 1);
        auto source = MakeScriptedSource(type, TenthBuffers(count, perTenth, c.gaps));
        auto filler = tolvi::media::MakeSilenceFiller();
        auto sink = SampleSink::Make(MEDIATYPE_Audio);
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
        ComPtr<IBaseFilter> sourceFilter;
        source.As(&sourceFilter);
        ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(filler.Get(), L"Silence Filler"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), L"Sink"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->Output(), FirstPin(filler.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(FirstPin(filler.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        ComPtr<IMediaControl> control;
        graph.As(&control);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        ASSERT_EQ(WaitForSingleObject(source->Done(), 10'000), WAIT_OBJECT_0);
        EXPECT_EQ(source->DeliveryResult(), S_OK);
        control->Stop();

        EXPECT_EQ(filler->GapsFilled(), c.gaps_filled);
        EXPECT_EQ(filler->SilenceFilled(), c.silence);
        EXPECT_EQ(filler->JumpsNotFilled(), c.jumps);
        // The sound as it came, with the silence in its place; no buffer larger than upstream's.
        const std::uint64_t silenceBytes = std::uint64_t(c.silence) * 8000 * block / 10'000'000;
        const auto bytes = sink->AudioBytes();
        ASSERT_EQ(bytes.size(), count * std::uint64_t(perTenth) + silenceBytes);
        const BYTE quiet = c.bits == 8 ? 0x80 : 0x00;
        std::vector<std::uint8_t> expected;
        for (int n = 0; n < count; ++n) {
            for (const Gap& g : c.gaps) {
                if (g.before != n) continue;
                if (g.seconds > tolvi::media::SilenceFiller::kLongestGapLeft &&
                    g.seconds <= tolvi::media::SilenceFiller::kLongestGapFilled)
                    expected.insert(expected.end(), std::size_t(g.seconds * 8000 * block / 10'000'000), quiet);
            }
            expected.insert(expected.end(), std::size_t(perTenth), std::uint8_t(1 + n % 100));
        }
        EXPECT_TRUE(bytes == expected) << "the sound and the silence in order";
        // Stamps follow the byte count: each buffer starts where the one before ended, but
        // where a gap was left as it is (up to 100 ms, or a jump).
        const auto samples = sink->Samples();
        for (size_t n = 0; n < samples.size(); ++n) {
            SCOPED_TRACE("buffer " + std::to_string(n));
            ASSERT_TRUE(samples[n].has_time);
            EXPECT_LE(samples[n].length, perTenth);
            if (n > 0 && c.silence > 0) {
                EXPECT_EQ(samples[n].start, samples[n - 1].stop);
            }
        }
    }
}

}  // namespace
