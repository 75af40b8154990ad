// The capture pipeline on its own, over the virtual devices: a preview through the mirror, the
// recordings it makes (read by the AVI checker), a compressor's refusal and its own errors.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <optional>
#include <string>
#include <vector>

#include "avi_output_folder.h"
#include "capture/enum_media_type.h"
#include "capture/pin_list.h"
#include "com_helpers.h"
#include "device_set.h"
#include "graph_filters.h"
#include "message_pump.h"
#include "next_frame.h"
#include "pipeline/capture_pipeline.h"
#include "pipeline/errors.h"
#include "time_factor.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"
#include "unix_tool.h"
#include "virtual_formats.h"

namespace {

using pipeline::Compression;
using pipeline::FormatChoice;
using pipeline::RecordingSession;
using pipeline::StartChoices;
using namespace tolvi::test;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

std::wstring FreshPath(const wchar_t* name) {
    const std::wstring path = AviOutputFolder(L"tolvi-pipeline") + L"\\" + name + L".avi";
    DeleteFileW(path.c_str());
    return path;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The pipeline over the default set, its preview shown in a window of the test's, and the
// devices chosen as the program's menus choose them: bound once to read their formats.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterSet(L"default"));
        owner = CreateWindowExW(0, L"STATIC", L"picture", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        capturePipeline.emplace();
        capturePipeline->SetPictureOwner(owner);
    }
    void TearDown() override {
        capturePipeline.reset();
        DestroyWindow(owner);
    }

    pipeline::CapturePipeline& Pipeline() { return *capturePipeline; }

    // The first device of the category chosen, and the formats of its first output pin listed.
    void OpenCamera() {
        Pipeline().ChooseCamera(DevicesIn(CLSID_VideoInputDeviceCategory).at(0).moniker.Get());
        ListFormats(Pipeline().Camera(), cameraFormats);
    }
    void OpenMicrophone() {
        Pipeline().ChooseSound(DevicesIn(CLSID_AudioInputDeviceCategory).at(0).moniker.Get());
        ListFormats(Pipeline().Microphone(), soundFormats);
    }
    void ListFormats(capture::TFilter& device, capture::TEnumMediaType& formats) {
        Pipeline().Graph().SetActive(true);
        {
            capture::TPinList pins(device.QueryBaseFilter());
            formats.LoadFromPin(pins.FirstWithDirection(PINDIR_OUTPUT));
        }
        Pipeline().Graph().SetActive(false);
    }

    StartChoices PictureAt(int format, Compression compression = {}) {
        StartChoices choices;
        choices.PictureFormat = FormatChoice{&cameraFormats, format};
        choices.RecordedPicture = std::move(compression);
        return choices;
    }

    // Runs until the graph has run for seconds (a limit scaled to the machine's load).
    bool RunFor(double seconds) {
        return PumpUntil([&] { return Pipeline().RunningTime().value_or(0) >= LONGLONG(seconds * 1e7); },
                         ScaledLimit(DWORD(seconds * 1000) + 5000));
    }

    ComScope com;
    HWND owner = nullptr;
    capture::TEnumMediaType cameraFormats;
    capture::TEnumMediaType soundFormats;
    std::optional<pipeline::CapturePipeline> capturePipeline;
};

TEST_F(PipelineTest, APreviewRunsThroughTheMirrorAndEndsReleased) {
    OpenCamera();
    const pipeline::Started started = Pipeline().Start(PictureAt(kRgb24At320x240));
    EXPECT_EQ(started.RecordingFile, L"");
    EXPECT_FALSE(started.CompressorRefused);
    EXPECT_TRUE(started.FrameOffered);
    EXPECT_EQ(Pipeline().Session().Current(), RecordingSession::State::Previewing);
    EXPECT_FALSE(GraphHoldsClass(Pipeline().Graph().GraphBuilder(), CLSID_AviDest)) << "nothing is recorded";

    ASSERT_TRUE(Pipeline().Mirror().Filter());
    const auto frame = NextFrameOf(*Pipeline().Mirror().Filter().Get(), ScaledLimit(2000));
    ASSERT_TRUE(frame.has_value()) << "no frame came through the mirror";
    EXPECT_EQ(frame->Layout.Width, 320);
    EXPECT_EQ(frame->Layout.Height, 240);
    EXPECT_TRUE(RunFor(0.5));

    const pipeline::Ended ended = Pipeline().Stop(RecordingSession::Ending::Stopped);
    EXPECT_EQ(ended.FinishedFile, L"");
    EXPECT_FALSE(Pipeline().Graph().Active());
    EXPECT_FALSE(Pipeline().Mirror().Filter());
    EXPECT_EQ(Pipeline().Session().Current(), RecordingSession::State::Idle);
    EXPECT_FALSE(Pipeline().RunningTime());
}

// Raw with sound and through the program's MJPEG compressor: each file is whole once Stop
// returns, and Stop names it; the next Start previews.
TEST_F(PipelineTest, ARecordingEndsWithACompleteFileAndTheNextStartPreviews) {
    struct Case {
        const wchar_t* Name;
        int Format;
        Compression::Kind Kind;
        bool Sound;
        std::vector<std::string> Options;
    };
    const Case cases[] = {
        {L"raw-with-sound",
         kRgb24At320x240,
         Compression::Kind::None,
         true,
         {"--video", "320x240", "--fps", "30", "--pix-fmt", "bgr24", "--frame-numbers", "--min-frames", "30", "--audio",
          "--audio-rate", "22050", "--audio-channels", "1", "--tone", "1000", "--sync"}},
        {L"mjpeg-from-yuy2",
         kYuy2At640x480,
         Compression::Kind::Mjpeg,
         false,
         {"--video", "640x480", "--fps", "30", "--codec", "mjpeg", "--fourcc", "MJPG", "--frame-numbers",
          "--min-frames", "30", "--no-audio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.Name));
        capturePipeline.emplace();
        capturePipeline->SetPictureOwner(owner);
        OpenCamera();
        StartChoices choices = PictureAt(c.Format, {c.Kind});
        if (c.Sound) {
            OpenMicrophone();
            choices.SoundFormat = FormatChoice{&soundFormats, kPcm22050Mono};
        }
        const std::wstring path = FreshPath(c.Name);
        Pipeline().Session().AskToRecord(path);
        const pipeline::Started started = Pipeline().Start(choices);
        EXPECT_EQ(started.RecordingFile, path);
        EXPECT_FALSE(started.CompressorRefused);
        EXPECT_EQ(GraphHoldsFilterNamed(Pipeline().Graph().GraphBuilder(), L"MJPEG"),
                  c.Kind == Compression::Kind::Mjpeg);
        ASSERT_TRUE(RunFor(2.0));

        const pipeline::Ended ended = Pipeline().Stop(RecordingSession::Ending::Stopped);
        EXPECT_EQ(ended.FinishedFile, path);
        EXPECT_FALSE(ended.Shortfall) << Narrow(ended.Shortfall.value_or(L""));
        EXPECT_EQ(Pipeline().Session().LastEnding(), RecordingSession::Ending::Stopped);
        ASSERT_TRUE(FileExists(path));
        // Every frame the camera delivered up to the stop is in the file, the last one too.
        const auto delivered = tolvi::devices::ReadDelivered(tolvi::devices::InstanceName(0), L"Capture");
        ASSERT_TRUE(delivered);
        std::vector<std::string> options = c.Options;
        options.insert(options.end(), {"--first-frame", std::to_string(delivered->first), "--last-frame",
                                       std::to_string(delivered->last)});
        if (c.Sound) options.push_back("--strict-sync");
        if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs through Wine";
        const auto result = CheckAvi(path, options);
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.exit_code, 0) << result.output;

        const pipeline::Started next = Pipeline().Start(choices);
        EXPECT_EQ(next.RecordingFile, L"") << "the finished file is not recorded into again";
        Pipeline().Stop(RecordingSession::Ending::Stopped);
    }
}

// With a sound device the meter reads the microphone's tone (a sine at half of full scale:
// -6 dB, never clipped), tenth after tenth, in a preview and while recording; a graph without
// a sound device has no meter, and a released graph none either.
TEST_F(PipelineTest, TheSoundMeterReadsTheMicrophonesToneInAPreviewAndARecording) {
    OpenCamera();
    OpenMicrophone();
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "preview");
        StartChoices choices = PictureAt(kRgb24At320x240);
        choices.SoundFormat = FormatChoice{&soundFormats, kPcm22050Mono};
        const std::wstring path = FreshPath(L"sound-meter");
        if (recording) Pipeline().Session().AskToRecord(path);
        EXPECT_EQ(Pipeline().Start(choices).RecordingFile, recording ? path : L"");
        ASSERT_TRUE(Pipeline().SoundMeter().Metering());
        ASSERT_TRUE(PumpUntil([&] { return Pipeline().SoundMeter().Latest()->Windows >= 5; }, ScaledLimit(5000)))
            << "the meter measured fewer than five tenths";
        const auto reading = *Pipeline().SoundMeter().Latest();
        EXPECT_NEAR(reading.Level.PeakDb, -6.02, 0.1);
        EXPECT_FALSE(reading.Level.Clipped);
        EXPECT_FALSE(Pipeline().SoundMeter().TakeClipped());
        EXPECT_EQ(Pipeline().Stop(RecordingSession::Ending::Stopped).FinishedFile, recording ? path : L"");
        EXPECT_FALSE(Pipeline().SoundMeter().Latest()) << "released with the graph";
    }
    Pipeline().DropSound();
    Pipeline().Start(PictureAt(kRgb24At320x240));
    EXPECT_FALSE(Pipeline().SoundMeter().Metering()) << "no sound device, no meter";
    Pipeline().Stop(RecordingSession::Ending::Stopped);
}

// An installed compressor is bound from its display name; one that refuses the picture format
// leaves the recording out, says why, and the preview runs.
TEST_F(PipelineTest, AnInstalledCompressorRecordsOrItsRefusalLeavesTheRecordingOut) {
    std::optional<Compression> grey;
    for (const Device& codec : DevicesIn(CLSID_VideoCompressorCategory))
        if (codec.friendly_name == kGreyCodec)
            grey = Compression{Compression::Kind::Installed, codec.friendly_name, codec.display_name};
    ASSERT_TRUE(grey) << "the virtual devices' codec is not registered";
    OpenCamera();

    const std::wstring taken = FreshPath(L"grey-codec");
    Pipeline().Session().AskToRecord(taken);
    EXPECT_EQ(Pipeline().Start(PictureAt(kRgb24At320x240, *grey)).RecordingFile, taken);
    EXPECT_TRUE(GraphHoldsFilterNamed(Pipeline().Graph().GraphBuilder(), kGreyCodec));
    Pipeline().Stop(RecordingSession::Ending::Stopped);

    const std::wstring refused = FreshPath(L"grey-codec-refused");
    Pipeline().Session().AskToRecord(refused);
    const pipeline::Started started = Pipeline().Start(PictureAt(kRgb32At160x120, *grey));
    EXPECT_EQ(started.CompressorRefused,
              L"Cannot record with the compressor Tolvi Grey Codec: it does not take the picture format RGB32 160X120");
    EXPECT_EQ(started.RecordingFile, L"");
    EXPECT_TRUE(started.FrameOffered) << "the preview runs";
    EXPECT_EQ(Pipeline().Session().Current(), RecordingSession::State::Previewing);
    EXPECT_EQ(Pipeline().Session().AskedFile(), L"") << "the file asked for is forgotten";
    IGraphBuilder* graph = Pipeline().Graph().GraphBuilder();
    EXPECT_FALSE(GraphHoldsClass(graph, CLSID_AviDest));
    EXPECT_FALSE(GraphHoldsClass(graph, CLSID_FileWriter));
    EXPECT_FALSE(GraphHoldsFilterNamed(graph, kGreyCodec));
    Pipeline().Stop(RecordingSession::Ending::Stopped);
    EXPECT_FALSE(FileExists(refused));
}

// A recording with nothing to record is refused before anything is built; one whose file cannot
// be written fails half-way, keeps the file asked for, and the next Start clears and builds anew.
TEST_F(PipelineTest, ARecordingThatCannotBeSetUpIsItsOwnError) {
    const std::wstring nowhere = FreshPath(L"nothing-to-record");
    Pipeline().Session().AskToRecord(nowhere);
    try {
        Pipeline().Start({});
        ADD_FAILURE() << "started with nothing to record";
    } catch (const pipeline::Error& error) {
        EXPECT_EQ(error.Text(),
                  L"Nothing to record to " + nowhere + L": no video device and no audio device is chosen");
    }
    EXPECT_FALSE(Pipeline().Graph().Active());
    EXPECT_EQ(Pipeline().Session().Current(), RecordingSession::State::Idle);

    OpenCamera();
    const std::wstring unwritable = AviOutputFolder(L"tolvi-pipeline") + L"\\no-such-folder\\x.avi";
    Pipeline().Session().AskToRecord(unwritable);
    try {
        Pipeline().Start(PictureAt(kRgb24At320x240));
        ADD_FAILURE() << "started into a folder that is not there";
    } catch (const pipeline::Error& error) {
        EXPECT_EQ(error.Text().rfind(L"Cannot record to " + unwritable + L": ", 0), 0u) << Narrow(error.Text());
        EXPECT_EQ(error.Result(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(Pipeline().Session().Current(), RecordingSession::State::FailedStart);
    EXPECT_EQ(Pipeline().Session().AskedFile(), unwritable);
    EXPECT_TRUE(Pipeline().Graph().Active()) << "the partly built graph is held for the next Start";

    const std::wstring path = FreshPath(L"after-failed-start");
    Pipeline().Session().AskToRecord(path);
    EXPECT_EQ(Pipeline().Start(PictureAt(kRgb24At320x240)).RecordingFile, path);
    EXPECT_EQ(Pipeline().Stop(RecordingSession::Ending::Stopped).FinishedFile, path);
    EXPECT_TRUE(FileExists(path));
}

// Three pauses in a recording with sound, raw and through the program's compressor: the file is
// whole, lasts the recording less its pauses, its frame numbers jump forward once at each resume,
// and sound and picture end together. While paused the running time stands still; a recording
// stopped while paused ends cleanly (within its bound, every stream in). A preview has no pause.
TEST_F(PipelineTest, ARecordingPausedThreeTimesPlaysWithoutThePausesInStep) {
    struct Case {
        const wchar_t* Name;
        int Format;
        Compression::Kind Kind;
        bool StopWhilePaused;
        std::vector<std::string> Options;
    };
    const Case cases[] = {
        {L"paused-raw", kRgb24At320x240, Compression::Kind::None, false, {"--video", "320x240", "--pix-fmt", "bgr24"}},
        {L"paused-mjpeg-stopped-while-paused",
         kYuy2At640x480,
         Compression::Kind::Mjpeg,
         true,
         {"--video", "640x480", "--codec", "mjpeg", "--fourcc", "MJPG"}},
    };
    // The graph's own position, which goes on while the recording is paused.
    const auto graphAt = [&] {
        LONGLONG position = 0;
        Pipeline().Graph().MediaSeeking()->GetCurrentPosition(&position);
        return position;
    };
    const auto runUntil = [&](LONGLONG position) {
        return PumpUntil([&] { return graphAt() >= position; }, ScaledLimit(5000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.Name));
        capturePipeline.emplace();
        capturePipeline->SetPictureOwner(owner);
        OpenCamera();
        OpenMicrophone();
        StartChoices choices = PictureAt(c.Format, {c.Kind});
        choices.SoundFormat = FormatChoice{&soundFormats, kPcm22050Mono};
        const std::wstring path = FreshPath(c.Name);
        Pipeline().Session().AskToRecord(path);
        ASSERT_EQ(Pipeline().Start(choices).RecordingFile, path);
        ASSERT_TRUE(Pipeline().Pausing().Offered());
        EXPECT_FALSE(Pipeline().Pausing().Resume()) << "not paused";

        // Recorded, paused, recorded... in graph time (seconds); the pauses of different lengths.
        const double pauses[] = {0.5, 0.8, 0.4};
        LONGLONG mark = graphAt();
        for (std::size_t n = 0; n < std::size(pauses); ++n) {
            mark += LONGLONG(0.7e7);
            ASSERT_TRUE(runUntil(mark));
            ASSERT_TRUE(Pipeline().Pausing().Pause());
            EXPECT_FALSE(Pipeline().Pausing().Pause()) << "paused already";
            EXPECT_TRUE(Pipeline().Pausing().Paused());
            const LONGLONG recorded = Pipeline().RunningTime().value_or(-1);
            mark += LONGLONG(pauses[n] * 1e7);
            ASSERT_TRUE(runUntil(mark));
            EXPECT_NEAR(double(Pipeline().RunningTime().value_or(-1)), double(recorded), 2e5)
                << "the running time stands still while paused";
            if (c.StopWhilePaused && n + 1 == std::size(pauses)) break;
            ASSERT_TRUE(Pipeline().Pausing().Resume());
            EXPECT_FALSE(Pipeline().Pausing().Paused());
        }
        if (!c.StopWhilePaused) {
            mark += LONGLONG(0.7e7);
            ASSERT_TRUE(runUntil(mark));
        }
        const double paused = double(Pipeline().Pausing().PausedSoFar()) / 1e7;
        const pipeline::Ended ended = Pipeline().Stop(RecordingSession::Ending::Stopped);
        EXPECT_EQ(ended.FinishedFile, path);
        EXPECT_FALSE(ended.Shortfall) << Narrow(ended.Shortfall.value_or(L""));
        EXPECT_FALSE(Pipeline().Pausing().Offered());
        ASSERT_TRUE(FileExists(path));

        const auto delivered = tolvi::devices::ReadDelivered(tolvi::devices::InstanceName(0), L"Capture");
        ASSERT_TRUE(delivered);
        const double recording = double(delivered->last - delivered->first + 1) / 30;
        std::vector<std::string> options = c.Options;
        options.insert(options.end(), {"--fps",
                                       "30",
                                       "--frame-numbers",
                                       "--pauses",
                                       std::to_string(c.StopWhilePaused ? 2 : 3),
                                       "--first-frame",
                                       std::to_string(delivered->first),
                                       "--duration",
                                       std::to_string(recording - paused),
                                       "--duration-tolerance",
                                       "0.1",
                                       "--audio-rate",
                                       "22050",
                                       "--audio-channels",
                                       "1",
                                       "--tone",
                                       "1000",
                                       "--sync",
                                       "--strict-sync",
                                       "--sync-tolerance",
                                       "0.05"});
        if (!c.StopWhilePaused) options.insert(options.end(), {"--last-frame", std::to_string(delivered->last)});
        if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs through Wine";
        const auto result = CheckAvi(path, options);
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.exit_code, 0) << result.output;
    }
    Pipeline().Start(PictureAt(kRgb24At320x240));
    EXPECT_FALSE(Pipeline().Pausing().Offered()) << "a preview";
    EXPECT_FALSE(Pipeline().Pausing().Pause());
    Pipeline().Stop(RecordingSession::Ending::Stopped);
}

}  // namespace
