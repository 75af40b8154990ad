// A recording as the program makes it: the capture graph builder's file output (built by
// hand where the builder answers SetOutputFileName with E_NOTIMPL, as Wine's does), the
// capture streams of a virtual camera and microphone rendered into the AVI multiplexer, ten
// seconds of running, then Stop. The file is read by the AVI checker (ffprobe/ffmpeg).
#include "com_helpers.h"
#include "device_recording.h"
#include "message_pump.h"
#include "tolvi_devices/registration.h"
#include "unix_tool.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include <cstdio>
#include <string>

using namespace tolvi::test;

namespace {

TEST(CaptureRecording, TenSecondsOfPictureAndSoundReadWhole) {
    ComScope com;
    ASSERT_EQ(tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule()), S_OK);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tolvi-standins-capture.avi";
    DeleteFileW(path.c_str());

    VIDEOINFOHEADER video{};
    WAVEFORMATEX sound{};
    {
        DeviceRecording recording;
        std::string failed;
        const HRESULT hr = recording.Build(path, failed);
        ASSERT_EQ(hr, S_OK) << failed << ": " << HrText(hr);
        video = recording.video;
        sound = recording.sound;
        ASSERT_GT(video.bmiHeader.biWidth, 0);
        ASSERT_GT(sound.nSamplesPerSec, 0u);

        auto control = recording.Control();
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        PumpFor(5000);
        // Half-way, the multiplexer tells how much it has written (it holds back at most
        // its interleaving second).
        auto seeking = Query<IMediaSeeking>(recording.mux.Get(), IID_IMediaSeeking);
        ASSERT_TRUE(seeking);
        LONGLONG written = 0;
        EXPECT_EQ(seeking->GetCurrentPosition(&written), S_OK);
        EXPECT_GT(written, 25'000'000);
        EXPECT_LT(written, 60'000'000);
        PumpFor(5000);
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
    }

    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    const double fps = 10'000'000.0 / double(video.AvgTimePerFrame);
    const auto result = CheckAvi(
        path, {"--video",
               std::to_string(video.bmiHeader.biWidth) + "x" + std::to_string(std::abs(video.bmiHeader.biHeight)),
               "--fps",
               std::to_string(int(fps + 0.5)),
               "--frame-numbers",
               "--duration",
               "10",
               "--duration-tolerance",
               "1.0",
               "--audio-rate",
               std::to_string(sound.nSamplesPerSec),
               "--audio-channels",
               std::to_string(sound.nChannels),
               "--audio-bits",
               std::to_string(sound.wBitsPerSample),
               "--audio-duration",
               "10",
               "--sync",
               "--tone",
               "1000"});
    ASSERT_TRUE(result.ran) << "the checker did not run";
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::printf("%s", result.output.c_str());
    if (result.exit_code == 0) DeleteFileW(path.c_str());
}

}  // namespace
