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
        const auto errors = recorder.TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << Utf8(c.raised);
        EXPECT_EQ(errors[0].Caption, L"Tolvi1.0");
        EXPECT_EQ(errors[0].Text, c.shown);
    }
}

TEST(ErrorBox, EveryKindOfErrorIsShownAndTheProgramGoesOn) {
    ErrorRecorder recorder;
    forms::Guarded([] { throw std::runtime_error("disk full"); });
    forms::Guarded([] { throw 42; });
    bool ranAfter = false;
    forms::Guarded([&] { ranAfter = true; });
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Text, L"disk full.");
    EXPECT_EQ(errors[1].Text, L"Unknown error.");
    EXPECT_TRUE(ranAfter);
}

// A library's own error type carries its text; the program's reader gives it to the box.
TEST(ErrorBox, TheProgramsReaderGivesTheTextOfErrorsItKnows) {
    struct LibraryError : std::runtime_error {
        LibraryError() : std::runtime_error("what() of the library") {}
        std::wstring Text() const { return L"Gerät getrennt"; }
    };
    ErrorRecorder recorder;
    forms::SetErrorTextReader([](const std::exception& error) -> std::optional<std::wstring> {
        if (const auto* known = dynamic_cast<const LibraryError*>(&error)) return known->Text();
        return std::nullopt;
    });
    forms::Guarded([] { throw LibraryError(); });
    forms::Guarded([] { throw std::runtime_error("disk full"); });
    forms::SetErrorTextReader(nullptr);
    forms::Guarded([] { throw LibraryError(); });
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].Text, L"Gerät getrennt.");
    EXPECT_EQ(errors[1].Text, L"disk full.") << "an error the reader does not know: its what()";
    EXPECT_EQ(errors[2].Text, L"what() of the library.") << "no reader";
}

// The box runs a message loop: a timer's handler failing at every tick raises its error again
// while the box is open.
TEST(ErrorBox, ErrorsRaisedWhileABoxIsOpenOpenNoBoxOverIt) {
    std::vector<std::wstring> shown;
    int open = 0;
    int mostOpen = 0;
    forms::Application& application = forms::Application::Instance();
    application.SetErrorSink([&](const std::wstring&, const std::wstring& text) {
        mostOpen = std::max(mostOpen, ++open);
        shown.push_back(text);
        if (text == L"No signal.") {  // ticks while the first box is open
            forms::Guarded([] { throw forms::Error(L"No signal"); });
            forms::Guarded([] { throw forms::Error(L"Disk full"); });
            forms::Guarded([] { throw forms::Error(L"No signal"); });
            forms::Guarded([] { throw forms::Error(L"Disk full"); });
        }
        --open;
    });
    forms::Guarded([] { throw forms::Error(L"No signal"); });
    application.SetErrorSink({});
    EXPECT_EQ(mostOpen, 1) << "one box at a time";
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"No signal.", L"Disk full."}))
        << "the same error again is dropped, another one shown after the open box";

    // Closed, the same error opens a box again.
    ErrorRecorder recorder;
    forms::Guarded([] { throw forms::Error(L"No signal"); });
    EXPECT_EQ(recorder.TakeErrors().size(), 1u);
}

// The end of the Windows session reaches the application window: it lets the session end,
// runs the program's hook once the end is decided, and opens no box until the end is called
// off (an error raised by the hook included).
TEST(ErrorBox, NoneIsShownWhileTheSessionEnds) {
    ErrorRecorder recorder;
    forms::Application& application = forms::Application::Instance();
    const HWND window = application.Handle();
    int ends = 0;
    application.OnSessionEnd = [&] {
        ++ends;
        throw forms::Error(L"The graph could not be stopped");
    };
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(application.SessionEnding());
    EXPECT_EQ(ends, 0) << "asked, not yet decided";
    forms::Guarded([] { throw forms::Error(L"while asked"); });
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(recorder.TakeErrors().empty()) << "no box while the session ends";

    SendMessageW(window, WM_ENDSESSION, FALSE, 0);  // called off
    EXPECT_FALSE(application.SessionEnding());
    EXPECT_EQ(ends, 1);
    forms::Guarded([] { throw forms::Error(L"afterwards"); });
    EXPECT_EQ(recorder.TakeErrors().size(), 1u);
    application.OnSessionEnd = nullptr;
}

// The end announced to a process that goes on (Windows did not end it, or another program
// played the end): once the messages are handled, errors are shown again.
TEST(ErrorBox, ShownAgainWhenTheProcessOutlivesTheSessionsEnd) {
    ErrorRecorder recorder;
    forms::Application& application = forms::Application::Instance();
    const HWND window = application.Handle();
    int ends = 0;
    application.OnSessionEnd = [&] { ++ends; };
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ends, 1);
    forms::Guarded([] { throw forms::Error(L"while the session ends"); });
    EXPECT_TRUE(recorder.TakeErrors().empty());

    MSG message;
    while (application.SessionEnding() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_FALSE(application.SessionEnding()) << "the process went on";
    forms::Guarded([] { throw forms::Error(L"afterwards"); });
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, L"afterwards.");
    EXPECT_EQ(ends, 1);
    application.OnSessionEnd = nullptr;
}

}  // namespace
