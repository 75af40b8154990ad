// Recording from the virtual devices as the program does it: the capture graph builder's
// capture streams into an AVI multiplexer and file writer, the file then read back by
// ffprobe/ffmpeg through the AVI checker (frame numbers without gaps, frame count against
// duration x rate, the tone's rate, channels and length). Under Wine the multiplexer and
// writer are the project's stand-ins; the test is skipped where they are not registered.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <cstring>

#include "devices_test_util.h"
#include "filterkit/formats.h"
#include "filterkit/registry.h"
#include "unix_tool.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

bool StandInsRegistered() {
    const std::wstring path = filterkit::RegisteredServerPath(CLSID_AviDest);
    return path.find(L"tolvi-standins") != std::wstring::npos;
}

std::wstring TempAvi(const std::wstring& name) {
    wchar_t dir[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

HRESULT SetFirstOutputFormat(IBaseFilter* filter, const AM_MEDIA_TYPE& mt) {
    auto config = Query<IAMStreamConfig>(FirstPin(filter, PINDIR_OUTPUT).Get(), IID_IAMStreamConfig);
    return config ? config->SetFormat(const_cast<AM_MEDIA_TYPE*>(&mt)) : E_NOINTERFACE;
}

// The same recording with its 11th frame taken out without a trace (by ffmpeg, the frames after
// it moved a frame's time earlier, so no empty chunk stands for it as for a frame the
// multiplexer dropped) must fail the checker.
void ExpectCheckerSeesADroppedFrame(const std::wstring& path) {
    const std::wstring gapped = path + L".gap.avi";
    const auto cut =
        RunUnix({"ffmpeg", "-v", "error", "-y", "-i", UnixPathOf(path), "-vf", "select='not(eq(n,10))',setpts=N/30/TB",
                 "-vsync", "0", "-c:v", "rawvideo", "-an", UnixPathOf(gapped)});
    ASSERT_TRUE(cut.ran && cut.exit_code == 0) << cut.output;
    const auto result = CheckAvi(gapped, {"--frame-numbers"});
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("FAIL: frame numbers 0.."), std::string::npos) << result.output;
    DeleteFileW(gapped.c_str());
}

struct RecordingCase {
    const char* name;
    VideoFormat video;
    AudioFormat audio;
    const char* pix_fmt;
};

const RecordingCase kCases[] = {
    {"rgb24-44100-stereo", {MEDIASUBTYPE_RGB24, 640, 480, 24}, {44100, 16, 2}, "bgr24"},
    {"yuy2-22050-mono", {MEDIASUBTYPE_YUY2, 640, 480, 16}, {22050, 16, 1}, "yuyv422"},
    {"rgb32-11025-8bit", {MEDIASUBTYPE_RGB32, 160, 120, 32}, {11025, 8, 1}, nullptr},
};

TEST(Recording, CameraAndMicrophoneIntoTheAviMultiplexerGiveACompleteFile) {
    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    if (!StandInsRegistered()) GTEST_SKIP() << "the stand-in AVI multiplexer is not registered in this prefix";
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = TempAvi(L"tolvi-devices-" + std::wstring(c.name, c.name + strlen(c.name)) + L".avi");
        DeleteFileW(path.c_str());
        {
            Graph g;
            auto camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
            auto mic = BindNth(CLSID_AudioInputDeviceCategory, 0);
            ASSERT_TRUE(camera && mic);
            ASSERT_EQ(g.builder->AddFilter(camera.Get(), L"Camera"), S_OK);
            ASSERT_EQ(g.builder->AddFilter(mic.Get(), L"Microphone"), S_OK);
            const auto video = filterkit::MakeVideoType(c.video.subtype, c.video.width, c.video.height,
                                                        c.video.bit_count, 10000000 / 30);
            const auto audio =
                filterkit::MakePcmAudioType(c.audio.samples_per_sec, c.audio.bits_per_sample, c.audio.channels);
            ASSERT_EQ(SetFirstOutputFormat(camera.Get(), video.Get()), S_OK);
            ASSERT_EQ(SetFirstOutputFormat(mic.Get(), audio.Get()), S_OK);

            // What SetOutputFileName builds on Windows: multiplexer -> file writer.
            auto mux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
            auto writer = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
            ASSERT_TRUE(mux && writer);
            auto file = Query<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter);
            ASSERT_EQ(file->SetFileName(path.c_str(), nullptr), S_OK);
            ASSERT_EQ(g.builder->AddFilter(mux.Get(), L"AVI Mux"), S_OK);
            ASSERT_EQ(g.builder->AddFilter(writer.Get(), L"File Writer"), S_OK);
            ASSERT_EQ(g.builder->ConnectDirect(FirstPin(mux.Get(), PINDIR_OUTPUT).Get(),
                                               FirstPin(writer.Get(), PINDIR_INPUT).Get(), nullptr),
                      S_OK);
            HRESULT hr =
                g.capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get());
            ASSERT_TRUE(SUCCEEDED(hr)) << HrText(hr);
            hr = g.capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, mic.Get(), nullptr, mux.Get());
            ASSERT_TRUE(SUCCEEDED(hr)) << HrText(hr);

            ASSERT_TRUE(SUCCEEDED(g.control->Run()));
            PumpFor(3000);
            ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
        }
        std::vector<std::string> options{"--video",
                                         std::to_string(c.video.width) + "x" + std::to_string(c.video.height),
                                         "--fps",
                                         "30",
                                         "--frame-numbers",
                                         "--first-frame",
                                         "0",
                                         "--min-frames",
                                         "60",
                                         "--audio-rate",
                                         std::to_string(c.audio.samples_per_sec),
                                         "--audio-channels",
                                         std::to_string(c.audio.channels),
                                         "--audio-bits",
                                         std::to_string(c.audio.bits_per_sample),
                                         "--tone",
                                         "1000",
                                         "--sync",
                                         "--duration-tolerance",
                                         "0.3"};
        if (c.pix_fmt) options.insert(options.end(), {"--pix-fmt", c.pix_fmt});
        const auto result = CheckAvi(path, options);
        ASSERT_TRUE(result.ran) << "the checker did not run";
        EXPECT_EQ(result.exit_code, 0) << result.output;
        if (&c == &kCases[0] && result.exit_code == 0) ExpectCheckerSeesADroppedFrame(path);
        if (result.exit_code == 0) DeleteFileW(path.c_str());
    }
}

}  // namespace
