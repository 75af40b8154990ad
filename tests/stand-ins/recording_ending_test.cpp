// The end of a recording (capture::EndRecording) from the virtual camera and microphone into the
// stand-in multiplexer: both streams end at one stream time, what is on its way reaches the
// file, then the graph stops. The file holds every frame the camera delivered (its delivery
// record, read after the graph is gone) and its sound ends with the picture. A filter that
// holds the picture up makes the ending wait its bound, and what the stop throws away is counted.
#include "avi_expect.h"
#include "com_helpers.h"
#include "device_recording.h"
#include "device_set.h"
#include "message_pump.h"
#include "time_factor.h"
#include "unix_tool.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "capture/stream_ending.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "media/filters/mjpeg_compressor.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"

using namespace tolvi::test;

namespace {

// The default set's devices: its first row is the camera, its second the microphone.
const std::wstring kCameraInstance = tolvi::devices::InstanceName(0);

std::wstring OutputPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Pumps messages until the camera has delivered that many frames (at most the limit).
bool WaitForFrames(std::uint64_t frames) {
    const ULONGLONG limit = GetTickCount64() + ScaledLimit(30'000);
    while (GetTickCount64() < limit) {
        const auto delivered = tolvi::devices::ReadDelivered(kCameraInstance, L"Capture");
        if (delivered && delivered->units >= frames) return true;
        PumpFor(20);
    }
    return false;
}

// A picture filter that passes the first frames on, then holds the frames it gets (and the end
// of stream) as a compressor whose encoder hangs would, until the graph stops: the frames it
// holds then are thrown away and counted. Like the program's compressor with a full queue, it
// holds two at most and lets the later ones go at once (a full queue's drops, not the stop's),
// so the camera's thread never waits for a buffer: Wine's Smart Tee keeps its pin's lock while
// it waits, and a graph's Stop would wait on that lock for ever.
class HoldingFilter : public filterkit::Filter {
public:
    explicit HoldingFilter(std::uint64_t passFirst);
    std::uint64_t ThrownAway() const { return thrown_away_.load(); }
    std::uint64_t Held() const {
        std::lock_guard lock(lock_);
        return held_.size();
    }

    HRESULT Receive(IMediaSample* sample);
    HRESULT OnStop() override {
        std::lock_guard lock(lock_);
        thrown_away_ += held_.size();
        held_.clear();
        return S_OK;
    }

private:
    class In : public filterkit::InputPin {
    public:
        explicit In(HoldingFilter& filter) : InputPin(filter, L"In"), filter_(filter) {}

    protected:
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
            return mt.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
        }
        HRESULT OnReceive(IMediaSample* sample) override { return filter_.Receive(sample); }
        HRESULT OnEndOfStream() override { return S_OK; }  // held as the frames are

    private:
        HoldingFilter& filter_;
    };
    class Out : public filterkit::OutputPin {
    public:
        Out(HoldingFilter& filter, In& input) : OutputPin(filter, L"Out"), input_(input) {}

    protected:
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
            return input_.IsConnected() && mt.majortype == input_.ConnectedType()->majortype &&
                           mt.subtype == input_.ConnectedType()->subtype
                       ? S_OK
                       : S_FALSE;
        }
        HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
            if (index > 0 || !input_.IsConnected()) return VFW_S_NO_MORE_ITEMS;
            mt = input_.ConnectedType();
            return S_OK;
        }
        HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
            request.cBuffers = std::max(request.cBuffers, 1L);
            request.cbBuffer = std::max(request.cbBuffer, 1L);
            return S_OK;
        }

    private:
        In& input_;
    };

    static constexpr size_t kHeldAtMost = 2;
    std::uint64_t pass_first_;
    std::uint64_t passed_ = 0;
    mutable std::mutex lock_;
    std::vector<filterkit::ComPtr<IMediaSample>> held_;
    std::atomic<std::uint64_t> thrown_away_{0};
    Out* output_ = nullptr;
};

// {8A1F3C52-6D4E-4B7A-9E20-5C3B1D7F0A94}
const CLSID kHoldingFilterClsid = {0x8a1f3c52, 0x6d4e, 0x4b7a, {0x9e, 0x20, 0x5c, 0x3b, 0x1d, 0x7f, 0x0a, 0x94}};

HoldingFilter::HoldingFilter(std::uint64_t passFirst) : Filter(kHoldingFilterClsid), pass_first_(passFirst) {
    auto input = std::make_unique<In>(*this);
    auto output = std::make_unique<Out>(*this, *input);
    output_ = output.get();
    AddPin(std::move(input));
    AddPin(std::move(output));
}

HRESULT HoldingFilter::Receive(IMediaSample* sample) {
    {
        std::lock_guard lock(lock_);
        if (passed_ >= pass_first_) {
            if (held_.size() < kHeldAtMost) held_.emplace_back(sample);
            return S_OK;
        }
        ++passed_;
    }
    return output_->Deliver(sample);
}

struct EndingCase {
    const char* name;
    bool compressed;  // through the program's MJPEG compressor
};

class RecordingEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RecordingEnding, HoldsEveryFrameDeliveredBeforeTheStopAndTheSoundEndsWithThePicture) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring path = OutputPath(GetParam().compressed ? L"tolvi-ending-mjpg.avi" : L"tolvi-ending-raw.avi");
    DeleteFileW(path.c_str());

    VIDEOINFOHEADER video{};
    WAVEFORMATEX sound{};
    capture::RecordingEnding ending;
    {
        DeviceRecording recording;
        filterkit::ComPtr<tolvi::media::MjpegCompressor> compressor;
        if (GetParam().compressed) {
            compressor = tolvi::media::MakeMjpegCompressor();
            ASSERT_TRUE(compressor);
            recording.video_between = static_cast<IBaseFilter*>(compressor.Get());
        }
        std::string failed;
        const HRESULT hr = recording.Build(path, failed);
        ASSERT_EQ(hr, S_OK) << failed << ": " << HrText(hr);
        video = recording.video;
        sound = recording.sound;
        ASSERT_TRUE(SUCCEEDED(recording.Control()->Run()));
        ASSERT_TRUE(WaitForFrames(90)) << "the camera delivered no three seconds of pictures";

        IBaseFilter* sources[] = {recording.camera.Get(), recording.microphone.Get()};
        capture::EndingOptions options;
        // The bound is the program's 2 s where the machine is not loaded; the ending itself takes
        // up to two of the microphone's half-second buffers.
        options.Bound = std::chrono::milliseconds(ScaledLimit(2000));
        if (compressor) options.LossCounters.push_back([c = compressor.Get()] { return c->DroppedFrames(); });
        ending = capture::EndRecording(recording.graph.Get(), recording.capture.Get(), recording.mux.Get(), sources,
                                       options);
        std::printf("%ls; ControlStream answered %s\n", capture::DescribeEnding(ending).c_str(),
                    HrText(ending.ControlStreamResult).c_str());
        EXPECT_EQ(ending.StopResult, S_OK);
        if (compressor) {
            EXPECT_EQ(compressor->DroppedFrames(), 0u) << "the compressor dropped frames";
        }
    }
    EXPECT_EQ(ending.Result, capture::RecordingEnding::Outcome::EndedCleanly)
        << capture::DescribeEnding(ending).c_str();
    ASSERT_EQ(ending.Streams.size(), 2u);
    EXPECT_TRUE(ending.FileComplete) << "the graph reported no EC_COMPLETE: an end of stream did not reach the file";
    EXPECT_EQ(ending.LostAtStop, 0u);

    // What the camera delivered up to its stop (the extra frame past it not counted). A camera
    // held up by a loaded machine skips frames, which the file keeps as empty chunks.
    const auto frames = tolvi::devices::ReadDelivered(kCameraInstance, L"Capture");
    ASSERT_TRUE(frames);
    ASSERT_GT(frames->units, 0u);

    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    ExpectAviPasses(
        path,
        {"--video", std::to_string(video.bmiHeader.biWidth) + "x" + std::to_string(std::abs(video.bmiHeader.biHeight)),
         "--frame-numbers", "--first-frame", std::to_string(frames->first), "--last-frame",
         std::to_string(frames->last), "--packets", std::to_string(frames->last - frames->first + 1), "--audio-rate",
         std::to_string(sound.nSamplesPerSec), "--tone", "1000", "--sync", "--strict-sync", "--sync-tolerance",
         "0.034"});
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordingEnding,
                         ::testing::Values(EndingCase{"Raw", false}, EndingCase{"Compressed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingEndingHeldUp, WaitsItsBoundAndCountsWhatTheStopThrewAway) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring path = OutputPath(L"tolvi-ending-held.avi");
    DeleteFileW(path.c_str());

    auto holder = filterkit::MakeComObject<HoldingFilter>(30);
    ASSERT_TRUE(holder);
    capture::RecordingEnding ending;
    {
        DeviceRecording recording;
        recording.video_between = static_cast<IBaseFilter*>(holder.Get());
        std::string failed;
        const HRESULT hr = recording.Build(path, failed);
        ASSERT_EQ(hr, S_OK) << failed << ": " << HrText(hr);
        ASSERT_TRUE(SUCCEEDED(recording.Control()->Run()));
        ASSERT_TRUE(WaitForFrames(31));
        // The camera's record counts a frame as it hands it on: the holder has it a moment later.
        ASSERT_TRUE(PumpUntil([&] { return holder->Held() > 0; }, ScaledLimit(10'000)))
            << "the holder got no frame past the first 30";

        IBaseFilter* sources[] = {recording.camera.Get(), recording.microphone.Get()};
        capture::EndingOptions options;
        // Long enough for the sound to end (two of the microphone's half-second buffers).
        options.Bound = std::chrono::milliseconds(ScaledLimit(2000));
        options.LossCounters.push_back([h = holder.Get()] { return h->ThrownAway(); });
        ending = capture::EndRecording(recording.graph.Get(), recording.capture.Get(), recording.mux.Get(), sources,
                                       options);
        std::printf("%ls\n", capture::DescribeEnding(ending).c_str());
    }
    EXPECT_EQ(ending.Result, capture::RecordingEnding::Outcome::TimedOut);
    EXPECT_GE(ending.Waited.count(), long(ScaledLimit(2000)));
    EXPECT_FALSE(ending.FileComplete);
    ASSERT_EQ(ending.Streams.size(), 2u);
    EXPECT_EQ(ending.StreamsNotEnded(), 1u);
    for (const auto& stream : ending.Streams)
        EXPECT_EQ(stream.Ended, stream.MajorType == MEDIATYPE_Audio) << Narrow(stream.Input);
    EXPECT_EQ(ending.LostAtStop, holder->ThrownAway());
    EXPECT_GT(ending.LostAtStop, 0u);
    EXPECT_EQ(ending.StopResult, S_OK);
    if (RunningUnderWine()) ExpectAviPasses(path, {"--video", "640x480", "--audio", "--min-frames", "25"});
}

}  // namespace
