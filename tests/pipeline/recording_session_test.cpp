// The recording session's transitions as the handlers drive them: a file asked for is taken by
// the Start that succeeds, a finished file is never recorded into again by a later Start, and
// a Start that fails keeps the file asked for.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/recording_session.h"

namespace {

using pipeline::RecordingSession;

using State = RecordingSession::State;
using Ending = RecordingSession::Ending;

void StartOk(RecordingSession& session) {
    session.StartBegins();
    session.Started();
}

TEST(RecordingSession, AFileAskedForIsRecordedOnceThenStartPreviews) {
    RecordingSession session;
    EXPECT_EQ(session.Current(), State::Idle);
    session.AskToRecord(L"C:\\a.avi");
    StartOk(session);
    EXPECT_EQ(session.Current(), State::Recording);
    EXPECT_EQ(session.RecordingFile(), L"C:\\a.avi");
    EXPECT_EQ(session.AskedFile(), L"");

    session.Ended(Ending::DevicePicked);
    EXPECT_EQ(session.Current(), State::Idle);
    EXPECT_EQ(session.RecordingFile(), L"");
    EXPECT_EQ(session.FinishedFile(), L"C:\\a.avi");
    EXPECT_EQ(session.LastEnding(), Ending::DevicePicked);

    StartOk(session);
    EXPECT_EQ(session.Current(), State::Previewing) << "the finished file is not written over";
    session.Ended(Ending::Stopped);
    EXPECT_EQ(session.LastEnding(), Ending::DevicePicked) << "a preview's end is no recording's";
}

// "Start Capture Avi" into the file being recorded (the dialog asked before replacing it): the
// Stop that follows finishes the old recording, and the Start records the new one.
TEST(RecordingSession, TheSameFileAskedForAgainWhileRecordingIsRecordedAgain) {
    RecordingSession session;
    session.AskToRecord(L"C:\\a.avi");
    StartOk(session);
    session.AskToRecord(L"C:\\a.avi");
    session.Ended(Ending::Stopped);
    EXPECT_EQ(session.FinishedFile(), L"C:\\a.avi");
    StartOk(session);
    EXPECT_EQ(session.Current(), State::Recording);
    EXPECT_EQ(session.RecordingFile(), L"C:\\a.avi");
}

TEST(RecordingSession, AFailedStartKeepsTheFileAskedFor) {
    RecordingSession session;
    session.AskToRecord(L"C:\\a.avi");
    session.StartBegins();  // and fails
    EXPECT_EQ(session.Current(), State::FailedStart);
    EXPECT_TRUE(session.HoldsGraph());
    EXPECT_EQ(session.RecordingFile(), L"");
    EXPECT_EQ(session.AskedFile(), L"C:\\a.avi");
    StartOk(session);
    EXPECT_EQ(session.RecordingFile(), L"C:\\a.avi");

    session.ForgetAskedFile();
    session.Ended(Ending::GraphError);
    StartOk(session);
    EXPECT_EQ(session.Current(), State::Previewing);
}

}  // namespace
