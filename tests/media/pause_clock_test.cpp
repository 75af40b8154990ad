// The pauses of a recording: what is cut out of a span of stream time and how far the rest
// moves, and the recording's own time, which stands still while paused.
#include <gtest/gtest.h>

#include <vector>

#include "media/filters/pause_clock.h"

using namespace tolvi::media;

namespace {

constexpr REFERENCE_TIME kSecond = 10'000'000;
constexpr REFERENCE_TIME kNothing = -1;

TEST(PauseClock, CutsThePausesOutOfASpanAndMovesWhatFollowsByThePausesBefore) {
    PauseClock clock;
    EXPECT_EQ(clock.PauseCount(), 0u);
    EXPECT_TRUE(clock.Pause(2 * kSecond));
    EXPECT_FALSE(clock.Pause(3 * kSecond)) << "paused already";
    EXPECT_TRUE(clock.Paused());
    EXPECT_TRUE(clock.Resume(5 * kSecond));
    EXPECT_FALSE(clock.Resume(6 * kSecond)) << "not paused";
    EXPECT_TRUE(clock.Pause(7 * kSecond));
    EXPECT_TRUE(clock.Resume(8 * kSecond));
    EXPECT_EQ(clock.PauseCount(), 2u);

    struct Case {
        const char* Name;
        REFERENCE_TIME Start, Stop;
        REFERENCE_TIME Shift;
        size_t PausesBefore;
        std::vector<PauseClock::Cut> Cuts;
        size_t ResumesWithin;
        REFERENCE_TIME FirstKept, FirstKeptMoved;  // kNothing: nothing is kept
    };
    const Case cases[] = {
        {"before any pause", 1 * kSecond, 2 * kSecond, 0, 0, {}, 0, 1 * kSecond, 1 * kSecond},
        {"running into the first",
         1 * kSecond,
         3 * kSecond,
         0,
         0,
         {{2 * kSecond, 3 * kSecond}},
         0,
         1 * kSecond,
         1 * kSecond},
        {"within the first", 3 * kSecond, 4 * kSecond, 0, 0, {{3 * kSecond, 4 * kSecond}}, 0, 4 * kSecond, kNothing},
        {"out of the first", 4 * kSecond, 6 * kSecond, 0, 0, {{4 * kSecond, 5 * kSecond}}, 1, 5 * kSecond, 2 * kSecond},
        {"between them", 5 * kSecond, 6 * kSecond, 3 * kSecond, 1, {}, 0, 5 * kSecond, 2 * kSecond},
        {"over the second",
         6 * kSecond,
         9 * kSecond,
         3 * kSecond,
         1,
         {{7 * kSecond, 8 * kSecond}},
         1,
         6 * kSecond,
         3 * kSecond},
        {"over both", 0, 10 * kSecond, 0, 0, {{2 * kSecond, 5 * kSecond}, {7 * kSecond, 8 * kSecond}}, 2, 0, 0},
        {"after both", 9 * kSecond, 10 * kSecond, 4 * kSecond, 2, {}, 0, 9 * kSecond, 5 * kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto placement = clock.Place(c.Start, c.Stop);
        EXPECT_EQ(placement.Shift, c.Shift);
        EXPECT_EQ(placement.PausesBefore, c.PausesBefore);
        EXPECT_EQ(placement.ResumesWithin, c.ResumesWithin);
        EXPECT_EQ(placement.FirstKept, c.FirstKept);
        if (c.FirstKeptMoved != kNothing) {
            EXPECT_EQ(placement.FirstKeptMoved, c.FirstKeptMoved);
        }
        ASSERT_EQ(placement.CutCount, c.Cuts.size());
        for (size_t n = 0; n < c.Cuts.size(); ++n) {
            EXPECT_EQ(placement.Cuts[n].From, c.Cuts[n].From);
            EXPECT_EQ(placement.Cuts[n].To, c.Cuts[n].To);
        }
    }
}

TEST(PauseClock, WhilePausedEverythingFromThePauseOnIsCutAndTheRecordedTimeStandsStill) {
    PauseClock clock;
    ASSERT_TRUE(clock.Pause(0));  // at the very start
    EXPECT_EQ(clock.RecordedTime(3 * kSecond), 0);
    ASSERT_TRUE(clock.Resume(3 * kSecond));
    EXPECT_EQ(clock.RecordedTime(4 * kSecond), 1 * kSecond);
    ASSERT_TRUE(clock.Pause(6 * kSecond));
    EXPECT_EQ(clock.RecordedTime(6 * kSecond), 3 * kSecond);
    EXPECT_EQ(clock.RecordedTime(60 * kSecond), 3 * kSecond) << "stands still";
    const auto late = clock.Place(5 * kSecond, 7 * kSecond);
    ASSERT_EQ(late.CutCount, 1u);
    EXPECT_EQ(late.Cuts[0].From, 6 * kSecond);
    EXPECT_EQ(late.Cuts[0].To, 7 * kSecond);
    EXPECT_EQ(late.ResumesWithin, 0u);
    EXPECT_EQ(late.Shift, 3 * kSecond);
    // A resume stamped before its pause, and a pause before the last resume, are taken at the
    // moment they are not earlier than.
    ASSERT_TRUE(clock.Resume(5 * kSecond));
    EXPECT_EQ(clock.RecordedTime(7 * kSecond), 4 * kSecond);
    ASSERT_TRUE(clock.Pause(1 * kSecond));
    EXPECT_EQ(clock.RecordedTime(7 * kSecond), 3 * kSecond);
}

// Once the picture's frames are followed, a pause and a resume fall at the start of the first
// frame at or after the moment asked, so that a pause spans whole frames.
TEST(PauseClock, PausesAndResumesAtTheFollowedFramesStarts) {
    constexpr REFERENCE_TIME kFrame = 333'333;  // 30 frames a second
    constexpr REFERENCE_TIME kFirst = 123'456;  // where the camera's stamps begin
    const auto frame = [&](int n) { return kFirst + n * kFrame; };
    PauseClock clock;
    clock.FollowFrames(frame(3), kFrame);
    ASSERT_TRUE(clock.Pause(frame(10) + 1));            // just after a frame's start: the next one
    ASSERT_TRUE(clock.Resume(frame(20) - kFrame / 2));  // between two frames
    ASSERT_TRUE(clock.Pause(frame(30)));                // on a frame's start: that one
    ASSERT_TRUE(clock.Resume(frame(30) + 1));           // within the frame it paused at
    ASSERT_TRUE(clock.Pause(frame(1) + 5));             // before the frame followed, and the last resume
    ASSERT_TRUE(clock.Resume(frame(40) - 1));
    const auto placement = clock.Place(0, frame(50));
    ASSERT_EQ(placement.CutCount, 3u);
    EXPECT_EQ(placement.Cuts[0].From, frame(11));
    EXPECT_EQ(placement.Cuts[0].To, frame(20));
    EXPECT_EQ(placement.Cuts[1].From, frame(30));
    EXPECT_EQ(placement.Cuts[1].To, frame(31));
    EXPECT_EQ(placement.Cuts[2].From, frame(31));
    EXPECT_EQ(placement.Cuts[2].To, frame(40));
    EXPECT_EQ(clock.RecordedTime(frame(50)), frame(50) - 19 * kFrame) << "whole frames paused";
    ASSERT_TRUE(clock.Pause(frame(50) + 1));
    EXPECT_EQ(clock.RecordedTime(frame(50) + 2), frame(50) + 1 - 19 * kFrame)
        << "standing still from the moment asked, not from the frame the pause takes effect at";
}

}  // namespace
