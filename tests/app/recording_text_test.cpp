// The proposed file name and the status line's text.
#include <gtest/gtest.h>

#include <string>

#include "recording_text.h"

using namespace app;

namespace {

TEST(RecordingText, ProposedFileNameRunsTheFieldsTogetherWithoutPadding) {
    struct Case {
        SYSTEMTIME Time;  // year, month, day of week, day, hour, minute, second, millisecond
        const wchar_t* Name;
    };
    const Case cases[] = {
        {{2024, 3, 2, 5, 9, 7, 3, 45}, L"20243597345"},
        {{2023, 12, 0, 31, 23, 59, 59, 999}, L"20231231235959999"},
        {{2024, 1, 2, 2, 3, 4, 5, 6}, L"2024123456"},
        {{2024, 10, 4, 10, 0, 0, 0, 0}, L"202410100000"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedFileName(c.Time), c.Name);
}

TEST(RecordingText, StatusLineShowsTheTimeTruncatedToTheMillisecondAndThePath) {
    constexpr LONGLONG kSecond = 10'000'000, kHour = 3600 * kSecond;
    struct Case {
        LONGLONG Position;
        const wchar_t* Path;
        const wchar_t* Text;
    };
    const Case cases[] = {
        {0, L"", L"Time:0:0:0:0"},
        {123'456'789, L"", L"Time:0:0:12:345"},
        {123'456'789, L"C:\\video\\20243597345.avi", L"Time:0:0:12:345 Capture:C:\\video\\20243597345.avi"},
        {kHour + 2 * 60 * kSecond + 3 * kSecond + 45 * 10'000, L"", L"Time:1:2:3:45"},
        {9'999, L"", L"Time:0:0:0:0"},                // under a millisecond
        {24 * kHour - 1, L"", L"Time:23:59:59:999"},  // truncated, never rounded up to 24:0:0:0
        {24 * kHour, L"", L"Time:0:0:0:0"},           // the hours start again
        {49 * kHour + 5 * kSecond + 10'000, L"", L"Time:1:0:5:1"},
        {-5 * kSecond, L"", L"Time:0:0:0:0"},
        {0x7FFF'FFFF'FFFF'FFFF, L"", L"Time:2:48:5:477"},  // no overflow at the largest position
    };
    for (const Case& c : cases) EXPECT_EQ(StatusLineText(c.Position, c.Path), c.Text) << c.Position;
}

}  // namespace
