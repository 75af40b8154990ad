// MP4 recordings through the pipeline over the virtual devices and the test encoders of
// tolvi-encoders.dll (registered in the test prefix): ffprobe reads H.264 and AAC in MP4 with
// every frame the camera delivered, and sound and picture ending together; a recording whose
// process is killed plays up to its last whole fragment; without an H.264 encoder the choice
// is refused and the preview runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "avi_output_folder.h"
#include "capture/enum_media_type.h"
#include "com_helpers.h"
#include "device_set.h"
#include "graph_filters.h"
#include "message_pump.h"
#include "pipeline/capture_pipeline.h"
#include "pipeline/mp4_recording.h"
#include "pipeline_devices.h"
#include "test_encoders.h"
#include "time_factor.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"
#include "unix_tool.h"
#include "virtual_formats.h"

namespace {

using pipeline::Compression;
using pipeline::FormatChoice;
using pipeline::RecordingSession;
using namespace tolvi::test;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

constexpr int kRgb24At640x480 = 0;
constexpr int kPcm44100Stereo = 0;

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring FreshPath(const std::wstring& name) {
    const std::wstring path = AviOutputFolder(L"tolvi-pipeline") + L"\\" + name + L".mp4";
    DeleteFileW(path.c_str());
    return path;
}

class Mp4Recording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterSet(L"default"));
        ASSERT_EQ(RegisterTestEncoders(true), S_OK);
        owner = CreateWindowExW(0, L"STATIC", L"picture", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        recorder.emplace();
        recorder->SetPictureOwner(owner);
    }
    void TearDown() override {
        recorder.reset();
        DestroyWindow(owner);
        RegisterTestEncoders(true);
    }

    void OpenDevices() { ChooseFirstDevices(*recorder, cameraFormats, soundFormats); }
    pipeline::StartChoices Mp4At(int picture, std::optional<int> sound) {
        pipeline::StartChoices choices;
        choices.PictureFormat = FormatChoice{&cameraFormats, picture};
        if (sound) choices.SoundFormat = FormatChoice{&soundFormats, *sound};
        choices.RecordedPicture = {Compression::Kind::Mp4};
        return choices;
    }
    bool RunFor(double seconds) {
        return PumpUntil([&] { return recorder->RunningTime().value_or(0) >= LONGLONG(seconds * 1e7); },
                         ScaledLimit(DWORD(seconds * 1000) + 5000));
    }

    ComScope com;
    HWND owner = nullptr;
    capture::TEnumMediaType cameraFormats;
    capture::TEnumMediaType soundFormats;
    std::optional<pipeline::CapturePipeline> recorder;
};

// The picture as RGB24 and as YUY2 (which the preview cannot show here: the graph's running time
// then comes from the recorder), the sound at a rate
// the AAC encoder takes and at one it does not (converted to 44.1 kHz): every frame the camera
// delivered up to the stop is in the file (but those dropped and counted, as the encoder fell
// behind), numbered, and the sound ends with the picture.
TEST_F(Mp4Recording, EveryFrameIsInTheFileAndTheSoundEndsWithThePicture) {
    struct Case {
        const wchar_t* Name;
        int Picture;
        std::optional<int> Sound;
    };
    const Case cases[] = {
        {L"mp4-rgb24-22050-mono", kRgb24At640x480, kPcm22050Mono},
        {L"mp4-yuy2-44100-stereo", kYuy2At640x480, kPcm44100Stereo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.Name));
        recorder.emplace();
        recorder->SetPictureOwner(owner);
        OpenDevices();
        if (!c.Sound) recorder->DropSound();
        const std::wstring path = FreshPath(c.Name);
        recorder->Session().AskToRecord(path);
        const pipeline::Started started = recorder->Start(Mp4At(c.Picture, c.Sound));
        ASSERT_FALSE(started.CompressorRefused) << Narrow(started.CompressorRefused.value_or(L""));
        EXPECT_EQ(started.RecordingFile, path);
        EXPECT_FALSE(GraphHoldsClass(recorder->Graph().GraphBuilder(), CLSID_AviDest)) << "no AVI multiplexer";
        ASSERT_TRUE(RunFor(3.0)) << "ran for " << double(recorder->RunningTime().value_or(-1)) / 1e7 << " s, "
                                 << (recorder->Graph().Active() ? "active" : "released");

        const pipeline::Ended ended = recorder->Stop(RecordingSession::Ending::Stopped);
        EXPECT_EQ(ended.FinishedFile, path);
        EXPECT_FALSE(ended.Shortfall) << Narrow(ended.Shortfall.value_or(L""));
        const auto delivered = tolvi::devices::ReadDelivered(tolvi::devices::InstanceName(0), L"Capture");
        ASSERT_TRUE(delivered);
        if (!RunningUnderWine()) GTEST_SKIP() << "ffprobe runs through Wine";
        // Every frame delivered is in the file but those dropped (an encoder that fell behind),
        // which are counted; numbered in order, the dropped ones' numbers missing.
        const auto produced = delivered->last - delivered->first + 1;
        std::vector<std::string> options{"--video",
                                         "640x480",
                                         "--frames",
                                         std::to_string(produced - ended.FramesDropped),
                                         "--frame-numbers",
                                         "--dropped",
                                         std::to_string(ended.FramesDropped)};
        if (ended.FramesDropped == 0)
            options.insert(options.end(), {"--first-frame", std::to_string(delivered->first), "--last-frame",
                                           std::to_string(delivered->last)});
        if (c.Sound) options.insert(options.end(), {"--audio", "--audio-rate", "44100", "--sync-tolerance", "0.1"});
        const auto result = CheckMp4(path, options);
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.exit_code, 0) << result.output;
    }
}

// A process killed while it records leaves a file that plays without repair up to its last
// whole fragment: killed once it had run 8 s, at least its first 7 s (the frames it dropped
// are not known here: only their order is checked).
TEST_F(Mp4Recording, AKilledRecordingPlaysUpToItsLastWholeFragment) {
    const std::wstring path = FreshPath(L"mp4-killed");
    const std::wstring position = path + L".position";
    DeleteFileW(position.c_str());
    std::wstring command = L"\"" + BesideThisProgram(L"record_mp4_until_killed.exe") + L"\" \"" + path + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    const auto ranFor = [&] {
        double seconds = 0;
        if (FILE* in = _wfopen(position.c_str(), L"r")) {
            if (std::fscanf(in, "%lf", &seconds) != 1) seconds = 0;
            std::fclose(in);
        }
        return seconds;
    };
    const bool ran = PumpUntil([&] { return ranFor() >= 8.0 || WaitForSingleObject(process.hProcess, 0) == 0; },
                               ScaledLimit(30'000));
    const bool stillRunning = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ran && stillRunning) << "the recorder did not run for 8 s";

    if (!RunningUnderWine()) GTEST_SKIP() << "ffprobe runs through Wine";
    const auto result = CheckMp4(
        path, {"--video", "640x480", "--audio", "--frame-numbers", "--dropped", "any", "--min-duration", "7.0"});
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

// Without an H.264 encoder (the test encoders unregistered) the choice is not offered, and a
// Start that asks for it anyway records nothing: the refusal says why and the preview runs.
TEST_F(Mp4Recording, WithoutAnEncoderTheChoiceIsRefusedAndThePreviewRuns) {
    EXPECT_TRUE(pipeline::CanRecordMp4());
    ASSERT_EQ(RegisterTestEncoders(false), S_OK);
    EXPECT_FALSE(pipeline::CanRecordMp4());
    OpenDevices();
    const std::wstring path = FreshPath(L"mp4-no-encoder");
    recorder->Session().AskToRecord(path);
    const pipeline::Started started = recorder->Start(Mp4At(kRgb24At640x480, kPcm22050Mono));
    ASSERT_TRUE(started.CompressorRefused);
    EXPECT_NE(started.CompressorRefused->find(L"H.264"), std::wstring::npos) << Narrow(*started.CompressorRefused);
    EXPECT_EQ(started.RecordingFile, L"");
    EXPECT_EQ(recorder->Session().Current(), RecordingSession::State::Previewing);
    EXPECT_TRUE(RunFor(0.5));
    recorder->Stop(RecordingSession::Ending::Stopped);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "no file is made";
}

}  // namespace
