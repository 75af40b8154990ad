// Recording from the virtual camera and microphone: the save dialog answered as a user does,
// the state the recording command starts from, the status line, and every way a recording
// ends leaving a complete AVI file (read by the AVI checker).
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "capture_form_test_util.h"
#include "dialog_driver.h"

namespace {

using namespace app_test;
using tolvi::test::DialogDriver;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

constexpr int kRgb24At320x240 = 2;  // the cameras' third format
constexpr int kPcm22050Mono = 1;    // the microphones' second format

class RecordingTest : public CaptureFormTest {
protected:
    // A path of its own for this test's file, removed first.
    static std::wstring FreshPath(const std::wstring& name) {
        const std::wstring path = RecordingFolder() + L"\\" + name + L".avi";
        DeleteFileW(path.c_str());
        return path;
    }
    // "Start Capture Avi" with the path typed into the dialog and confirmed.
    void StartCaptureInto(const std::wstring& path) {
        DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(path)});
        UserClick(*form->StartCapture1);
        ASSERT_EQ(driver.Finish(), "");
    }
    // Camera at 320x240 RGB24 and the microphone at 22050 Hz mono, both picked; stopped.
    void ChooseCameraAndMicrophoneFormats() {
        UserClick(form->VideoFormats1->Item(kRgb24At320x240));
        UserClick(form->Audio1->Item(1));
        UserClick(form->AudioFormats1->Item(kPcm22050Mono));
    }
    // The graph's running time, in seconds.
    double Position() {
        LONGLONG position = 0;
        form->CaptureGraph.MediaSeeking()->GetCurrentPosition(&position);
        return position / 1e7;
    }
};

std::vector<std::string> CheckOptions(double seconds, bool sound) {
    std::vector<std::string> options = {"--video",
                                        "320x240",
                                        "--fps",
                                        "30",
                                        "--pix-fmt",
                                        "bgr24",
                                        "--frame-numbers",
                                        "--frame-tolerance",
                                        "2",
                                        "--duration",
                                        std::to_string(seconds),
                                        "--duration-tolerance",
                                        "0.3"};
    if (sound) {
        for (const char* option : {"--audio", "--audio-rate", "22050", "--audio-channels", "1", "--audio-bits", "16",
                                   "--tone", "1000", "--sync"})
            options.push_back(option);
    } else {
        options.push_back("--no-audio");
    }
    return options;
}

void ExpectCompleteRecording(const std::wstring& path, double seconds, bool sound) {
    ASSERT_TRUE(FileExists(path)) << Utf8(path);
    if (!tolvi::test::RunningUnderWine()) GTEST_SKIP() << "the checker runs through Wine";
    const auto result = tolvi::test::CheckAvi(path, CheckOptions(seconds, sound));
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST_F(RecordingTest, EveryEndingLeavesACompleteFile) {
    struct Ending {
        const char* Name;
        bool FormCloses;  // the program's end follows (the form is destroyed)
        std::function<void()> End;
    };
    const std::vector<Ending> endings = {
        {"Stop", false, [this] { UserClick(*form->Stop1); }},
        {"Stop Capture Avi", false, [this] { UserClick(*form->CaptureStop1); }},
        {"second Start Capture Avi", false, [this] { StartCaptureInto(FreshPath(L"ending-second-file")); }},
        {"Video pick", false, [this] { UserClick(form->Video1->Item(0)); }},
        {"Audio pick", false, [this] { UserClick(form->Audio1->Item(1)); }},
        {"<none>", false, [this] { UserClick(form->Audio1->Item(0)); }},
        {"关闭", true, [this] { UserClick(*form->N6); }},
        // The close box and Alt+F4 both come as the system command SC_CLOSE.
        {"close box, Alt+F4", true, [this] { SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        // Windows ends the process soon after: the file must be complete when the message returns.
        {"end of the session", false, [this] { SendMessageW(form->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); }},
    };
    int n = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.Name);
        OpenWith(L"default");
        ChooseCameraAndMicrophoneFormats();
        const std::wstring path = FreshPath(L"ending-" + std::to_wstring(++n));
        StartCaptureInto(path);
        ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
        PumpFor(2500);
        const double seconds = Position();
        ending.End();
        if (ending.FormCloses) CloseForm();
        ExpectCompleteRecording(path, seconds, true);
        if (!ending.FormCloses) {
            // A Start after the end previews: it must not write over the finished file.
            UserClick(*form->Start1);
            PumpFor(1000);
            UserClick(*form->Stop1);
            ExpectCompleteRecording(path, seconds, true);
        }
        CloseForm();
    }
}

TEST_F(RecordingTest, PictureOnlyWithoutAMicrophoneAndTheStatusLineShowsThePath) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    const std::wstring path = FreshPath(L"picture-only");
    StartCaptureInto(path);
    PumpFor(2300);
    const std::wstring status = form->StatusBar.SimpleText();
    EXPECT_EQ(status.rfind(L"Time:0:0:", 0), 0u) << Utf8(status);
    EXPECT_NE(status.find(L" Capture:" + path), std::wstring::npos) << Utf8(status);
    const double seconds = Position();
    UserClick(*form->CaptureStop1);
    ExpectCompleteRecording(path, seconds, false);
    PumpFor(1200);
    EXPECT_EQ(form->StatusBar.SimpleText().find(L"Capture:"), std::wstring::npos) << "a preview again";
    EXPECT_TRUE(form->Stop1->Enabled());
}

// The time in a status line "Time:h:m:s:ms ...", in seconds; negative when there is none.
double StatusTime(const std::wstring& status) {
    unsigned hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    if (swscanf(status.c_str(), L"Time:%u:%u:%u:%u", &hours, &minutes, &seconds, &milliseconds) != 4) return -1;
    return hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0;
}

// The status line is alive in preview and while recording: read twice two seconds apart, its
// time is 1 to 3 s later the second time (a line frozen at "Time:0:0:0:0" fails).
TEST_F(RecordingTest, TheStatusLineTimeAdvancesInPreviewAndWhileRecording) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    UserClick(*form->Start1);
    const std::wstring path = FreshPath(L"status-time");
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "preview");
        if (recording) StartCaptureInto(path);
        PumpFor(1200);  // the timer has ticked
        const std::wstring first = form->StatusBar.SimpleText();
        PumpFor(2000);
        const std::wstring second = form->StatusBar.SimpleText();
        const double advanced = StatusTime(second) - StatusTime(first);
        ASSERT_GE(StatusTime(first), 0) << Utf8(first);
        EXPECT_GE(advanced, 1.0) << Utf8(first) << " then " << Utf8(second);
        EXPECT_LE(advanced, 3.0) << Utf8(first) << " then " << Utf8(second);
        EXPECT_EQ(second.find(L"Capture:") != std::wstring::npos, recording) << Utf8(second);
    }
    UserClick(*form->CaptureStop1);
    DeleteFileW(path.c_str());
}

// "Start Capture Avi" from each state of the graph: running, stopped, initial (no device to
// start from) and after a Start that failed.
TEST_F(RecordingTest, StartCaptureFromEachState) {
    {
        SCOPED_TRACE("running: the preview is stopped and started again with the file");
        OpenWith(L"default");
        ASSERT_TRUE(form->Stop1->Enabled());
        const std::wstring path = FreshPath(L"from-running");
        StartCaptureInto(path);
        EXPECT_EQ(form->CaptureFileName, path);
        EXPECT_TRUE(form->Stop1->Enabled());
        EXPECT_FALSE(form->Start1->Enabled());
        EXPECT_TRUE(form->Timer.Enabled());
        PumpFor(500);
        EXPECT_TRUE(FileExists(path));
        CloseForm();
    }
    {
        SCOPED_TRACE("stopped: only Start runs, and records");
        OpenWith(L"default");
        UserClick(form->Audio1->Item(1));  // leaves the graph stopped
        ASSERT_FALSE(form->Stop1->Enabled());
        const std::wstring path = FreshPath(L"from-stopped");
        StartCaptureInto(path);
        EXPECT_TRUE(form->Stop1->Enabled());
        PumpFor(500);
        EXPECT_TRUE(FileExists(path));
        CloseForm();
    }
    {
        SCOPED_TRACE("initial: the path is kept, nothing records");
        OpenWith(L"none");
        ASSERT_FALSE(form->Start1->Enabled());
        const std::wstring path = FreshPath(L"from-initial");
        StartCaptureInto(path);
        EXPECT_EQ(form->CaptureFileName, path);
        EXPECT_FALSE(form->CaptureGraph.Active());
        EXPECT_FALSE(form->Start1->Enabled());
        EXPECT_FALSE(form->Stop1->Enabled());
        PumpFor(1200);
        EXPECT_EQ(form->StatusBar.SimpleText(), L"");
        EXPECT_FALSE(FileExists(path));
        CloseForm();
    }
    {
        SCOPED_TRACE("failed start: reported with the path, never shown as recording; the next one records");
        OpenWith(L"default");
        UserClick(form->VideoFormats1->Item(kRgb24At320x240));
        const std::wstring unwritable = RecordingFolder() + L"\\no-such-folder\\x.avi";
        form->CaptureFileName = unwritable;  // the folder went away after it was chosen
        UserClick(*form->Stop1);
        UserClick(*form->Start1);
        const std::vector<std::wstring> errors = TakeErrorTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(unwritable), std::wstring::npos) << Utf8(errors[0]);
        EXPECT_TRUE(form->Start1->Enabled());
        EXPECT_FALSE(form->Stop1->Enabled());
        form->Timer.SetEnabled(true);  // as a device pick during a run leaves it
        PumpFor(1300);
        EXPECT_EQ(form->StatusBar.SimpleText().find(L"Capture:"), std::wstring::npos)
            << Utf8(form->StatusBar.SimpleText());

        const std::wstring path = FreshPath(L"after-failed-start");
        StartCaptureInto(path);
        EXPECT_TRUE(form->Stop1->Enabled());
        PumpFor(1500);
        const double seconds = Position();
        UserClick(*form->Stop1);
        ExpectCompleteRecording(path, seconds, false);
        CloseForm();
    }
}

TEST_F(RecordingTest, CancelledDialogLeavesTheRecordingGoing) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    const std::wstring path = FreshPath(L"cancelled-second");
    StartCaptureInto(path);
    PumpFor(1000);
    std::wstring proposed;
    {
        DialogDriver driver({DialogDriver::Cancel(&proposed)});
        UserClick(*form->StartCaptureAvi1);
        ASSERT_EQ(driver.Finish(), "");
    }
    EXPECT_FALSE(proposed.empty());
    EXPECT_EQ(proposed.find_first_not_of(L"0123456789"), std::wstring::npos) << "digits only: " << Utf8(proposed);
    EXPECT_EQ(form->CaptureFileName, path);
    EXPECT_TRUE(form->Stop1->Enabled());
    PumpFor(1000);
    const double seconds = Position();
    EXPECT_GT(seconds, 1.5) << "the graph was not restarted";
    UserClick(*form->Stop1);
    ExpectCompleteRecording(path, seconds, false);
}

TEST_F(RecordingTest, ReplacedFileIsReplacedNotWrittenOverInPlace) {
    OpenWith(L"default");
    UserClick(form->VideoFormats1->Item(kRgb24At320x240));
    const std::wstring path = FreshPath(L"replaced");
    {
        // A long old file at the path.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::vector<char> bytes(8 << 20, 'x');
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::wstring question;
    {
        DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(path), DialogDriver::ReadAndAnswer(question, IDYES)});
        UserClick(*form->StartCapture1);
        ASSERT_EQ(driver.Finish(), "");
    }
    EXPECT_FALSE(question.empty());
    PumpFor(1000);
    const double seconds = Position();
    UserClick(*form->Stop1);
    ExpectCompleteRecording(path, seconds, false);  // the checker refuses bytes past the RIFF chain
}

}  // namespace
