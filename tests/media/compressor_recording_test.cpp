// Recordings through the MJPEG compressor into the multiplexer and file writer, read back by
// the AVI checker: MJPG pictures (one whole JPEG each, every one a key frame) that decode to
// the camera's numbered frames in their time's slots, also when the compressor cannot keep up
// and drops frames (their slots stay empty, so the file keeps its timing).
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <functional>
#include <memory>
#include <string>

#include "../devices/devices_test_util.h"
#include "filterkit/media_type.h"
#include "media/filters/mjpeg_compressor.h"
#include "time_factor.h"
#include "unix_tool.h"

using namespace tolvi::test;
using tolvi::media::CompressorSettings;

namespace {

ComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

struct Recording {
    std::wstring path;
    std::uint64_t dropped = 0;
    std::uint64_t delivered = 0;
};

using WhileRunning = std::function<::testing::AssertionResult(tolvi::media::MjpegCompressor&)>;

// The default camera's index-th format through the compressor into an AVI file, while
// whileRunning runs with the graph running.
::testing::AssertionResult Record(int formatIndex, CompressorSettings settings, const WhileRunning& whileRunning,
                                  Recording& out) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    out.path = std::wstring(folder) + L"tolvi-mjpeg-" + std::to_wstring(formatIndex) + L".avi";
    DeleteFileW(out.path.c_str());
    Graph g;
    auto camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
    auto compressor = tolvi::media::MakeMjpegCompressor(std::move(settings));
    auto mux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
    auto writer = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
    if (!camera || !compressor || !mux || !writer) return ::testing::AssertionFailure() << "a filter is missing";
    Query<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter)->SetFileName(out.path.c_str(), nullptr);
    g.builder->AddFilter(camera.Get(), L"Camera");
    g.builder->AddFilter(compressor.Get(), L"MJPEG Compressor");
    g.builder->AddFilter(mux.Get(), L"Mux");
    g.builder->AddFilter(writer.Get(), L"File Writer");
    HRESULT hr =
        g.builder->ConnectDirect(PinNamed(mux.Get(), L"AVI Out").Get(), PinNamed(writer.Get(), L"in").Get(), nullptr);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "mux to writer " << HrText(hr);
    auto pin = FirstPin(camera.Get(), PINDIR_OUTPUT);
    auto config = Query<IAMStreamConfig>(pin.Get(), IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
    if (!config || config->GetStreamCaps(formatIndex, &mt, caps) != S_OK) return ::testing::AssertionFailure();
    config->SetFormat(mt);
    filterkit::DeleteMediaType(mt);
    hr = g.capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), compressor.Get(), mux.Get());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "RenderStream " << HrText(hr);
    g.control->Run();
    const auto ran = whileRunning(*compressor.Get());
    g.control->Stop();
    out.dropped = compressor->DroppedFrames();
    out.delivered = compressor->DeliveredFrames();
    return ran;
}

WhileRunning RunFor(DWORD ms) {
    return [ms](tolvi::media::MjpegCompressor&) {
        PumpFor(ms);
        return ::testing::AssertionSuccess();
    };
}

class CompressorRecording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
        ASSERT_TRUE(RegisterSet(L"default"));
    }
};

TEST_F(CompressorRecording, EveryFrameAJpegInItsSlot) {
    Recording r;
    ASSERT_TRUE(Record(1, {}, RunFor(3000), r));  // YUY2 640 x 480
    EXPECT_EQ(r.dropped, 0u);
    const auto result = CheckAvi(r.path, {"--video", "640x480", "--fps", "30", "--codec", "mjpeg", "--fourcc", "MJPG",
                                          "--frame-numbers", "--first-frame", "0", "--min-frames", "60"});
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    if (result.exit_code == 0) DeleteFileW(r.path.c_str());
}

// One worker and no room to wait, and the worker held at its first frame (as a slow encoder or
// a busy machine would hold it) until the camera's next frames have found the queue full: they
// are dropped and their slots stay empty, the rest of the recording goes on in its slots.
TEST_F(CompressorRecording, FramesItCannotKeepUpWithLeaveTheirSlotsEmpty) {
    ASSERT_TRUE(RegisterSet(L"sensor"));
    const std::unique_ptr<void, decltype(&CloseHandle)> gate(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
    CompressorSettings settings;
    settings.Workers = 1;
    settings.Capacity = 1;
    settings.OptionsObserver = [gate = gate.get()](IPropertyBag2*) { WaitForSingleObject(gate, INFINITE); };
    const auto holdUntilDropped = [&gate](tolvi::media::MjpegCompressor& compressor) {
        const bool dropped = PumpUntil([&] { return compressor.DroppedFrames() >= 5; }, ScaledLimit(10000));
        SetEvent(gate.get());
        PumpFor(2000);
        return dropped ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "no frames dropped with the worker held";
    };
    Recording r;
    ASSERT_TRUE(Record(4, settings, holdUntilDropped, r));  // RGB24 1280 x 720
    EXPECT_GT(r.delivered, 10u);
    const auto result = CheckAvi(r.path, {"--video", "1280x720", "--fps", "30", "--codec", "mjpeg", "--fourcc", "MJPG",
                                          "--frame-numbers", "--first-frame", "0"});
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("dropped frames' empty chunks"), std::string::npos) << result.output;
    if (result.exit_code == 0) DeleteFileW(r.path.c_str());
}

}  // namespace
