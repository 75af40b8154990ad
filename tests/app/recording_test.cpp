// Recording from the virtual camera and microphone: the save dialog answered as a user does,
// the state the recording command starts from, the status line, and every way a recording
// ends leaving a complete AVI file (read by the AVI checker).
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture_form_test_util.h"
#include "dialog_driver.h"
#include "filterkit/com_object.h"
#include "filterkit/filter.h"
#include "time_factor.h"
#include "tolvi_devices/registration.h"

using namespace app;

namespace {

using namespace app_test;
using tolvi::test::DialogDriver;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

constexpr int kRgb24At320x240 = 2;  // the cameras' third format
constexpr int kPcm22050Mono = 1;    // the microphones' second format

// How long the graph really ran: a filter without pins, attached to the graph as a component,
// that reads the graph's clock at the moment the graph leaves the running state. An ending may
// do something before it stops the graph (a save dialog first), so a position read before the
// ending is not what the file holds.
class RunningTimeWatch final : public capture::TGraphComponent {
public:
    RunningTimeWatch() : TGraphComponent(L"RunningTimeWatch") {}
    // The stream time at the last stop of a run, in seconds; negative while none was seen.
    double LastRunSeconds() const { return *lastRun_ / 1e7; }

protected:
    Microsoft::WRL::ComPtr<IBaseFilter> CreateFilterInstance() override {
        return filterkit::MakeComObject<Watch>(lastRun_);
    }

private:
    class Watch final : public filterkit::Filter {
    public:
        explicit Watch(std::shared_ptr<REFERENCE_TIME> lastRun) : Filter(CLSID_NULL), lastRun_(std::move(lastRun)) {}

    protected:
        // The graph pauses its filters before it stops them; a filter released while running
        // is stopped at once.
        HRESULT OnPause(FILTER_STATE previous) override {
            if (previous == State_Running) NoteRunEnds();
            return S_OK;
        }
        HRESULT OnStop() override {
            if (State() == State_Running) NoteRunEnds();
            return S_OK;
        }

    private:
        void NoteRunEnds() {
            REFERENCE_TIME now = 0;
            const Microsoft::WRL::ComPtr<IReferenceClock> clock = Clock();
            if (clock && SUCCEEDED(clock->GetTime(&now))) *lastRun_ = now - StartTime();
        }
        std::shared_ptr<REFERENCE_TIME> lastRun_;
    };
    std::shared_ptr<REFERENCE_TIME> lastRun_ = std::make_shared<REFERENCE_TIME>(-1);
};

class RecordingTest : public CaptureFormTest {
protected:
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
                                   "--tone", "1000", "--sync", "--strict-sync"})
            options.push_back(option);
    } else {
        options.push_back("--no-audio");
    }
    return options;
}

void ExpectCompleteRecording(const std::wstring& path, const std::vector<std::string>& options) {
    ASSERT_TRUE(FileExists(path)) << Utf8(path);
    if (!tolvi::test::RunningUnderWine()) GTEST_SKIP() << "the checker runs through Wine";
    const auto result = tolvi::test::CheckAvi(path, options);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

void ExpectCompleteRecording(const std::wstring& path, double seconds, bool sound) {
    ExpectCompleteRecording(path, CheckOptions(seconds, sound));
}

// A recording cut by a camera that stopped delivering: whole, its frames in order from the
// first, with the tone; the sound may run on a little after the last picture.
const std::vector<std::string> kCutByTheCamera = {
    "--video", "320x240",      "--fps", "30",      "--pix-fmt",    "bgr24", "--frame-numbers", "--first-frame",
    "0",       "--min-frames", "30",    "--audio", "--audio-rate", "22050", "--tone",          "1000"};

// The end of the Windows session as Windows announces it, to the application's top-level
// window; then called off again, since the test process goes on.
void EndTheSession() {
    const HWND application = forms::Application::Instance().Handle();
    EXPECT_TRUE(SendMessageW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) << "the program lets it end";
    SendMessageW(application, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}
void CallOffTheSessionsEnd() { SendMessageW(forms::Application::Instance().Handle(), WM_ENDSESSION, FALSE, 0); }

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
        {"end of the session", false, [] { EndTheSession(); }},
    };
    int n = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.Name);
        OpenWith(L"default");
        ChooseCameraAndMicrophoneFormats();
        const std::wstring path = FreshPath(L"ending-" + std::to_wstring(++n));
        RunningTimeWatch watch;  // detached by the form's graph when the form goes first
        watch.SetFilterGraph(&form->CaptureGraph);
        StartCaptureInto(path);
        ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
        PumpFor(2500);
        ending.End();
        CallOffTheSessionsEnd();
        if (ending.FormCloses) CloseForm();
        // What the recording's graph ran until the ending stopped it (a new graph may run since).
        const double seconds = watch.LastRunSeconds();
        ASSERT_GT(seconds, 2.0) << "the recording's graph was not seen to stop";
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
        EXPECT_EQ(form->Pipeline.Session().RecordingFile(), path);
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
        EXPECT_EQ(form->Pipeline.Session().AskedFile(), path);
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
        form->Pipeline.Session().AskToRecord(unwritable);  // the folder went away after it was chosen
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
    EXPECT_EQ(form->Pipeline.Session().RecordingFile(), path);
    EXPECT_TRUE(form->Stop1->Enabled());
    PumpFor(1000);
    const double seconds = Position();
    EXPECT_GT(seconds, 1.5) << "the graph was not restarted";
    UserClick(*form->Stop1);
    ExpectCompleteRecording(path, seconds, false);
}

// The microphone drops out for 3 s (its time stamps jump): the gap is silence in the file, so
// the sound after it stays in step with the picture and the sound is as long as the picture.
TEST_F(RecordingTest, SoundStaysInStepWithThePictureAcrossAMicrophoneDropOut) {
    OpenWith(L"default");
    ChooseCameraAndMicrophoneFormats();
    const std::wstring path = FreshPath(L"microphone-drop-out");
    const std::wstring microphone = tolvi::devices::InstanceName(1);  // the default set's second device
    StartCaptureInto(path);
    PumpFor(1500);
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(microphone, tolvi::devices::DeviceFault::DropOut), S_OK);
    PumpFor(3000);
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(microphone, tolvi::devices::DeviceFault::None), S_OK);
    PumpFor(2000);
    const double seconds = Position();
    UserClick(*form->CaptureStop1);
    ExpectCompleteRecording(path, {"--video", "320x240", "--fps", "30", "--frame-numbers", "--duration",
                                   std::to_string(seconds), "--duration-tolerance", "0.3", "--audio", "--audio-rate",
                                   "22050", "--audio-channels", "1", "--sync", "--strict-sync"});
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

// A camera lost while recording: the file is complete while the error box is still open, the
// status line stands still, and a recording started from the tray icon's menu meanwhile goes
// on once the box is closed.
TEST_F(RecordingTest, AGraphErrorCompletesTheFileBeforeTheBoxOpens) {
    OpenWith(L"default");
    ChooseCameraAndMicrophoneFormats();
    const std::wstring path = FreshPath(L"camera-lost");
    const std::wstring next = FreshPath(L"started-while-the-box-is-open");
    StartCaptureInto(path);
    PumpFor(2300);
    ASSERT_NE(form->StatusBar.SimpleText().find(L" Capture:" + path), std::wstring::npos);
    const std::wstring camera =
        tolvi::devices::InstanceFromDisplayName(form->VideoSourceFilter.BaseFilter.DisplayName());

    bool shown = false;
    recorder.WhileShown = [&](const std::wstring&) {
        if (shown) return;
        shown = true;
        EXPECT_FALSE(form->CaptureGraph.Active());
        EXPECT_FALSE(form->Timer.Enabled()) << "the status line stands still";
        EXPECT_EQ(form->Pipeline.Session().Current(), pipeline::RecordingSession::State::Idle);
        EXPECT_EQ(form->Pipeline.Session().FinishedFile(), path);
        EXPECT_EQ(form->Pipeline.Session().LastEnding(), pipeline::RecordingSession::Ending::GraphError);
        ExpectCompleteRecording(path, kCutByTheCamera);
        const std::wstring frozen = form->StatusBar.SimpleText();
        PumpFor(1300);
        EXPECT_EQ(form->StatusBar.SimpleText(), frozen);

        // The camera back, a new recording from the tray icon's menu while the box is open.
        ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::None), S_OK);
        DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(next)});
        UserClick(*form->StartCaptureAvi1);
        ASSERT_EQ(driver.Finish(), "");
    };
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::Lost), S_OK);
    const ULONGLONG limit = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (!shown && GetTickCount64() < limit) PumpFor(100);
    recorder.WhileShown = nullptr;
    ASSERT_TRUE(shown) << "the lost camera was not reported";
    EXPECT_EQ(TakeErrorTexts(),
              std::vector<std::wstring>{capture::ErrorText(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED))});

    PumpFor(1500);
    EXPECT_TRUE(form->Stop1->Enabled()) << "the recording started meanwhile goes on";
    EXPECT_EQ(form->Pipeline.Session().RecordingFile(), next);
    const double seconds = Position();
    EXPECT_GT(seconds, 1.2);
    UserClick(*form->Stop1);
    ExpectCompleteRecording(next, seconds, true);
}

// No camera and no sound: Start with a file asked for refuses, saying there is nothing to
// record, builds nothing and previews nothing; the file asked for waits for a device.
TEST_F(RecordingTest, ARecordingWithNothingToRecordIsRefused) {
    OpenWith(L"none");
    const std::wstring path = FreshPath(L"nothing-to-record");
    StartCaptureInto(path);
    UserClick(*form->Start2);  // the context menu's Start is enabled from the beginning
    const std::vector<std::wstring> errors = TakeErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"Nothing to record to " + path, 0), 0u) << Utf8(errors[0]);
    EXPECT_FALSE(form->CaptureGraph.Active()) << "nothing built, nothing previewed";
    EXPECT_EQ(form->Pipeline.Session().Current(), pipeline::RecordingSession::State::Idle);
    EXPECT_EQ(form->Pipeline.Session().AskedFile(), path);
    EXPECT_FALSE(form->Timer.Enabled());
    EXPECT_TRUE(form->Start2->Enabled());
    EXPECT_TRUE(form->Stop2->Enabled()) << "a Start that fails leaves the items as they were";
    PumpFor(1200);
    EXPECT_EQ(form->StatusBar.SimpleText(), L"");
    EXPECT_FALSE(FileExists(path));
}

// A filter whose stop always fails (it stops all the same): the graph's stop then fails too.
class StopFails final : public filterkit::Filter {
public:
    StopFails() : Filter(CLSID_NULL) {}
    HRESULT STDMETHODCALLTYPE Stop() override {
        ++Calls;
        Filter::Stop();
        return E_FAIL;
    }
    static inline int Calls = 0;
};

class StopFailsComponent final : public capture::TGraphComponent {
public:
    StopFailsComponent() : TGraphComponent(L"StopFails") {}

protected:
    Microsoft::WRL::ComPtr<IBaseFilter> CreateFilterInstance() override {
        return filterkit::MakeComObject<StopFails>();
    }
};

// At the desktop level the main window is the child of another program's window and hears
// nothing of the session's end: the application window does. The file is complete when
// WM_ENDSESSION returns; a stop that fails still releases the graph, and no box is opened.
TEST_F(RecordingTest, TheSessionsEndCompletesTheFileAtTheDesktopLevel) {
    for (const bool stopFails : {false, true}) {
        SCOPED_TRACE(stopFails ? "a stop that fails" : "a stop that works");
        OpenWith(L"default");
        ChooseCameraAndMicrophoneFormats();
        StopFailsComponent failing;
        HWND desktop = CreateWindowExW(0, L"STATIC", L"another program's window", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                       nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(desktop);
        SetParent(form->Handle(), desktop);
        const std::wstring path = FreshPath(stopFails ? L"session-end-stop-fails" : L"session-end");
        StartCaptureInto(path);
        ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
        PumpFor(2500);
        const double seconds = Position();
        StopFails::Calls = 0;
        if (stopFails) failing.SetFilterGraph(&form->CaptureGraph);  // into the running graph

        EndTheSession();
        if (stopFails) {
            EXPECT_GT(StopFails::Calls, 0) << "the graph was told to stop";
        }
        EXPECT_FALSE(form->CaptureGraph.Active()) << "the graph is released";
        EXPECT_FALSE(form->Timer.Enabled());
        EXPECT_EQ(form->Pipeline.Session().FinishedFile(), path);
        EXPECT_EQ(form->Pipeline.Session().LastEnding(), pipeline::RecordingSession::Ending::SessionEnded);
        ExpectCompleteRecording(path, seconds, true);
        // No box was opened (the recorder fails the test on one it was not given).
        EXPECT_TRUE(TakeErrorTexts().empty());

        CallOffTheSessionsEnd();
        SetParent(form->Handle(), nullptr);
        failing.SetFilterGraph(nullptr);
        CloseForm();
        DestroyWindow(desktop);
    }
}

// The end announced to a process that goes on (the end played by another program, or Windows
// not ending this one): the recording stopped at the end stays complete, no later Start writes
// over it, and once the messages are handled errors are reported again (the camera lost).
TEST_F(RecordingTest, AProcessThatOutlivesTheSessionsEndKeepsItsFileAndReportsErrorsAgain) {
    OpenWith(L"default");
    ChooseCameraAndMicrophoneFormats();
    const std::wstring path = FreshPath(L"session-end-outlived");
    StartCaptureInto(path);
    ASSERT_TRUE(form->Stop1->Enabled()) << "recording";
    PumpFor(2000);
    const double seconds = Position();
    EndTheSession();
    EXPECT_FALSE(form->CaptureGraph.Active()) << "the graph is released";
    const ULONGLONG handled = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (forms::Application::Instance().SessionEnding() && GetTickCount64() < handled) PumpFor(50);
    ASSERT_FALSE(forms::Application::Instance().SessionEnding()) << "still silent once the messages are handled";

    UserClick(*form->Start1);
    ASSERT_TRUE(form->Stop1->Enabled());
    EXPECT_TRUE(form->Pipeline.Session().RecordingFile().empty()) << "a preview, not the finished file again";
    ExpectCompleteRecording(path, seconds, true);

    const std::wstring camera =
        tolvi::devices::InstanceFromDisplayName(form->VideoSourceFilter.BaseFilter.DisplayName());
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::Lost), S_OK);
    std::vector<std::wstring> errors;
    const ULONGLONG reported = GetTickCount64() + tolvi::test::ScaledLimit(5000);
    while (errors.empty() && GetTickCount64() < reported) {
        PumpFor(100);
        errors = TakeErrorTexts();
    }
    EXPECT_EQ(errors, std::vector<std::wstring>{capture::ErrorText(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED))});
    ASSERT_EQ(tolvi::devices::WriteDeviceFault(camera, tolvi::devices::DeviceFault::None), S_OK);
}

}  // namespace
