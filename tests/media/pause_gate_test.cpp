// Pause gates sharing one clock, each in a stream of its own: scripted picture (ten frames a
// second) through a gate into a sink, and scripted sound (tenths of a second) through a gate and
// the silence filler into a sink, as a recording has them. The pauses are given in stream time
// before the streams run, so what each stream keeps and where it lands is known exactly.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter_chain.h"
#include "filterkit/formats.h"
#include "media/filters/pause_gate.h"
#include "media/filters/silence_filler.h"
#include "sample_sink.h"

using namespace tolvi::media;
using namespace tolvi::test;
using media_test::FilterChain;

namespace {

constexpr REFERENCE_TIME kTenth = 1'000'000;
constexpr REFERENCE_TIME kMs = 10'000;
constexpr REFERENCE_TIME kOpen = PauseClock::kOpen;
constexpr int kTenths = 100;                 // ten seconds of each stream
constexpr long kBytesPerTenth = 1600;        // 8000 Hz, 16-bit mono
constexpr REFERENCE_TIME kPerSample = 1250;  // 100 ns a sample of sound

struct Span {
    REFERENCE_TIME From, To;  // To kOpen: stopped while paused
};

bool PausedAt(const std::vector<Span>& spans, REFERENCE_TIME t) {
    for (const Span& s : spans)
        if (s.From <= t && t < s.To) return true;
    return false;
}

REFERENCE_TIME PausedBefore(const std::vector<Span>& spans, REFERENCE_TIME t) {
    REFERENCE_TIME paused = 0;
    for (const Span& s : spans)
        if (s.From < t) paused += std::min(s.To, t) - s.From;
    return paused;
}

size_t EndedBy(const std::vector<Span>& spans, REFERENCE_TIME t) {
    size_t ended = 0;
    for (const Span& s : spans) ended += s.To <= t;
    return ended;
}

std::vector<ScriptedSample> Stream(long bytes) {
    std::vector<ScriptedSample> samples;
    for (int n = 0; n < kTenths; ++n) {
        std::vector<std::uint8_t> data(bytes);
        for (long i = 0; i < bytes; ++i) data[i] = std::uint8_t(n * 31 + i / 2);
        samples.push_back({n * kTenth, (n + 1) * kTenth, std::move(data)});
    }
    return samples;
}

TEST(PauseGate, CutsThePausesOutOfPictureAndSoundAlikeAndStampsWhatFollowsWithoutAGap) {
    struct Case {
        const char* Name;
        std::vector<Span> Spans;
    };
    const Case cases[] = {
        {"never paused", {}},
        {"a pause of 5 s", {{20 * kTenth, 70 * kTenth}}},
        {"several, one within a sound buffer and one shorter than a frame",
         {{10 * kTenth, 15 * kTenth}, {2050 * kMs, 3350 * kMs}, {4000 * kMs, 4020 * kMs}, {60 * kTenth, 63 * kTenth}}},
        {"a pause at the very start", {{0, 20 * kTenth}}},
        {"stopped while paused", {{10 * kTenth, 20 * kTenth}, {40 * kTenth, kOpen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ComScope com;
        auto clock = std::make_shared<PauseClock>();
        for (const Span& s : c.Spans) {
            ASSERT_TRUE(clock->Pause(s.From));
            if (s.To != kOpen) ASSERT_TRUE(clock->Resume(s.To));
        }
        const auto frames = Stream(4 * 4 * 3);
        const auto sound = Stream(kBytesPerTenth);

        auto video = MakeScriptedSource(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 4, 4, 24, kTenth), frames);
        auto videoGate = MakePauseGate(clock);
        auto videoSink = SampleSink::Make(MEDIATYPE_Video);
        FilterChain picture;
        ASSERT_EQ(picture.Connect({video.Get(), videoGate.Get(), videoSink.Get()}), S_OK);
        auto audio = MakeScriptedSource(filterkit::MakePcmAudioType(8000, 16, 1), sound);
        audio->SetEndsOfStream(1);
        auto soundGate = MakePauseGate(clock);
        auto filler = MakeSilenceFiller();
        auto soundSink = SampleSink::Make(MEDIATYPE_Audio);
        FilterChain microphone;
        ASSERT_EQ(microphone.Connect({audio.Get(), soundGate.Get(), filler.Get(), soundSink.Get()}), S_OK);
        picture.RunThrough(*video.Get());
        microphone.RunUntilDelivered(*audio.Get());
        EXPECT_TRUE(soundSink->GotEndOfStream()) << "the end of the stream passes, paused or not";
        microphone.control->Stop();

        // The picture: the frames whose moment lies outside the pauses, moved by the pauses
        // before them; the first after a pause marked.
        const auto got = videoSink->Samples();
        size_t kept = 0, ended = 0;
        REFERENCE_TIME pictureEnd = 0;
        for (const ScriptedSample& f : frames) {
            if (PausedAt(c.Spans, f.start)) continue;
            SCOPED_TRACE("the frame of " + std::to_string(f.start / kMs) + " ms");
            ASSERT_LT(kept, got.size());
            const REFERENCE_TIME moved = PausedBefore(c.Spans, f.start);
            EXPECT_EQ(got[kept].start, f.start - moved);
            EXPECT_EQ(got[kept].stop, f.stop - moved);
            EXPECT_EQ(got[kept].discontinuity, EndedBy(c.Spans, f.start) > ended);
            ended = EndedBy(c.Spans, f.start);
            pictureEnd = got[kept].stop;
            ++kept;
        }
        EXPECT_EQ(got.size(), kept);

        // The sound: every sample of it outside the pauses, in order, with no gap in the stamps,
        // so the silence filler finds none to fill.
        std::vector<std::uint8_t> expected;
        for (const ScriptedSample& b : sound)
            for (long i = 0; i < kBytesPerTenth; i += 2)
                if (!PausedAt(c.Spans, b.start + (i / 2) * kPerSample))
                    expected.insert(expected.end(), b.data.begin() + i, b.data.begin() + i + 2);
        EXPECT_TRUE(soundSink->AudioBytes() == expected)
            << soundSink->AudioBytes().size() << " bytes, " << expected.size() << " expected";
        EXPECT_EQ(filler->GapsFilled(), 0u);
        EXPECT_EQ(filler->SilenceFilled(), 0);
        const auto heard = soundSink->Samples();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front().start, 0);
        size_t marked = 0;
        for (size_t n = 0; n < heard.size(); ++n) {
            if (n > 0) EXPECT_EQ(heard[n].start, heard[n - 1].stop) << "buffer " << n;
            marked += heard[n].discontinuity;
        }
        size_t resumed = 0;  // pauses that sound follows
        for (const Span& s : c.Spans) resumed += s.To != kOpen && s.To < kTenths * kTenth;
        EXPECT_EQ(marked, resumed) << "the first sound after each pause marked";
        EXPECT_EQ(heard.back().stop, REFERENCE_TIME(expected.size()) * kPerSample / 2)
            << "the stamps keep time with the bytes";
        EXPECT_EQ(heard.back().stop, pictureEnd) << "picture and sound end together";
    }
}

// The picture goes into the file in whole frames, the sound to the byte. Paused and resumed
// between frames, as a user does, both lose the same: the frames that start within a pause, and
// the sound from the first of them to the first frame kept after it. Cut at the moments asked
// instead, the sound here would come out a frame shorter than the picture.
TEST(PauseGate, PausedBetweenFramesPictureAndSoundLoseTheSame) {
    ComScope com;
    auto clock = std::make_shared<PauseClock>();
    const auto pictureType = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 4, 4, 24, kTenth);
    {
        // The camera's first frame has passed the picture's gate before anyone pauses.
        auto first = MakeScriptedSource(pictureType, {{0, kTenth, std::vector<std::uint8_t>(4 * 4 * 3)}});
        auto gate = MakePauseGate(clock);
        auto sink = SampleSink::Make(MEDIATYPE_Video);
        FilterChain picture;
        ASSERT_EQ(picture.Connect({first.Get(), gate.Get(), sink.Get()}), S_OK);
        picture.RunThrough(*first.Get());
    }
    struct Asked {
        REFERENCE_TIME Pause, Resume;
    };
    const Asked asked[] = {{2050 * kMs, 3380 * kMs}, {5010 * kMs, 5070 * kMs}, {7910 * kMs, 8520 * kMs}};
    for (const Asked& a : asked) {
        ASSERT_TRUE(clock->Pause(a.Pause));
        ASSERT_TRUE(clock->Resume(a.Resume));
    }
    // At the frames' starts: the second pause, within one frame, cuts nothing.
    const std::vector<Span> taken = {{21 * kTenth, 34 * kTenth}, {80 * kTenth, 86 * kTenth}};

    const auto frames = Stream(4 * 4 * 3);
    const auto sound = Stream(kBytesPerTenth);
    auto video = MakeScriptedSource(pictureType, frames);
    auto videoGate = MakePauseGate(clock);
    auto videoSink = SampleSink::Make(MEDIATYPE_Video);
    FilterChain picture;
    ASSERT_EQ(picture.Connect({video.Get(), videoGate.Get(), videoSink.Get()}), S_OK);
    auto audio = MakeScriptedSource(filterkit::MakePcmAudioType(8000, 16, 1), sound);
    auto soundGate = MakePauseGate(clock);
    auto soundSink = SampleSink::Make(MEDIATYPE_Audio);
    FilterChain microphone;
    ASSERT_EQ(microphone.Connect({audio.Get(), soundGate.Get(), soundSink.Get()}), S_OK);
    picture.RunThrough(*video.Get());
    microphone.RunThrough(*audio.Get());

    // The frames kept follow each other without a gap, as the file plays them.
    const auto got = videoSink->Samples();
    size_t kept = 0;
    for (const ScriptedSample& f : frames) kept += !PausedAt(taken, f.start);
    ASSERT_EQ(got.size(), kept);
    for (size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n].start, REFERENCE_TIME(n) * kTenth) << "frame " << n;

    std::vector<std::uint8_t> expected;
    for (const ScriptedSample& b : sound)
        for (long i = 0; i < kBytesPerTenth; i += 2)
            if (!PausedAt(taken, b.start + (i / 2) * kPerSample))
                expected.insert(expected.end(), b.data.begin() + i, b.data.begin() + i + 2);
    const auto heard = soundSink->AudioBytes();
    EXPECT_EQ(REFERENCE_TIME(heard.size() / 2) * kPerSample, REFERENCE_TIME(kept) * kTenth)
        << "the sound lasts as long as the frames kept";
    EXPECT_TRUE(heard == expected) << heard.size() << " bytes, " << expected.size() << " expected";
}

// Upstream's buffers are handed on: the gate changes the times (and cuts the sound) in them;
// before any pause it passes every sample on as it came.
TEST(PauseGate, WorksInUpstreamsBuffers) {
    ComScope com;
    auto clock = std::make_shared<PauseClock>();
    auto audio = MakeScriptedSource(filterkit::MakePcmAudioType(8000, 16, 1), Stream(kBytesPerTenth));
    auto gate = MakePauseGate(clock);
    auto sink = SampleSink::Make(MEDIATYPE_Audio);
    FilterChain chain;
    ASSERT_EQ(chain.Connect({audio.Get(), gate.Get(), sink.Get()}), S_OK);
    EXPECT_TRUE(gate->Output().PassesAllocatorThrough());
    EXPECT_FALSE(gate->StreamTimeNow()) << "not running";
    chain.RunThrough(*audio.Get());
    EXPECT_EQ(sink->AudioBytes().size(), size_t(kTenths * kBytesPerTenth));
}

}  // namespace
