#include <gtest/gtest.h>

#include <stdexcept>

#include "error_recorder.h"
#include "forms/application.h"
#include "forms/error.h"
#include "forms/guard.h"

namespace {

TEST(ErrorBox, ShowsTheTextWithAFullStopUnderTheApplicationTitle) {
    forms::Application::Instance().SetTitle(L"Tolvi1.0");
    struct Case {
        const wchar_t* raised;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"Interface not supported", L"Interface not supported."},
        {L"List index out of bounds (3)", L"List index out of bounds (3)."},
        {L"Failed to stop the graph ($80004005).", L"Failed to stop the graph ($80004005)."},
        {L"Stopped!", L"Stopped!."},
        {L"", L"."},
    };
    for (const Case& c : cases) {
        ErrorRecorder recorder;
        forms::Guarded([&] { throw forms::Error(c.raised); });
        ASSERT_EQ(recorder.errors.size(), 1u) << c.raised;
        EXPECT_EQ(recorder.errors[0].caption, L"Tolvi1.0");
        EXPECT_EQ(recorder.errors[0].text, c.shown);
    }
}

TEST(ErrorBox, EveryKindOfErrorIsShownAndTheProgramGoesOn) {
    ErrorRecorder recorder;
    forms::Guarded([] { throw std::runtime_error("disk full"); });
    forms::Guarded([] { throw 42; });
    bool ranAfter = false;
    forms::Guarded([&] { ranAfter = true; });
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[0].text, L"disk full.");
    EXPECT_EQ(recorder.errors[1].text, L"Unknown error.");
    EXPECT_TRUE(ranAfter);
}

}  // namespace
