// The MJPEG compressor between the virtual camera and a sample sink: every input format comes
// out as JPEGs that decode to the camera's numbered pictures, in order with their times; a
// full queue drops and counts frames instead of holding the camera up; the quality asked for
// reaches the imaging component's encoder.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <atomic>
#include <cmath>

#include "../devices/devices_test_util.h"
#include "filterkit/media_type.h"
#include "media/filters/mjpeg_compressor.h"
#include "media/jpeg/jpeg_codec.h"
#include "sample_sink.h"
#include "time_factor.h"

using namespace tolvi::test;
using tolvi::media::CompressorSettings;
using tolvi::media::MjpegCompressor;

namespace {

constexpr REFERENCE_TIME kFrameTime = 10000000 / 30;

struct CompressorGraph {
    Graph graph;
    ComPtr<IBaseFilter> camera;
    filterkit::ComPtr<MjpegCompressor> compressor;
    filterkit::ComPtr<SampleSink> sink = SampleSink::Make(MEDIATYPE_Video);

    // The default set's camera in its index-th format, through the compressor into the sink.
    ::testing::AssertionResult Build(int formatIndex, CompressorSettings settings) {
        compressor = tolvi::media::MakeMjpegCompressor(std::move(settings));
        camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
        if (!camera || !compressor || !sink) return ::testing::AssertionFailure() << "no camera or filter";
        graph.builder->AddFilter(camera.Get(), L"Camera");
        graph.builder->AddFilter(compressor.Get(), L"MJPEG Compressor");
        graph.builder->AddFilter(sink.Get(), L"Sink");
        auto out = FirstPin(camera.Get(), PINDIR_OUTPUT);
        auto config = Query<IAMStreamConfig>(out.Get(), IID_IAMStreamConfig);
        AM_MEDIA_TYPE* format = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (!config || FAILED(config->GetStreamCaps(formatIndex, &format, reinterpret_cast<BYTE*>(&caps))))
            return ::testing::AssertionFailure() << "no format " << formatIndex;
        HRESULT hr = config->SetFormat(format);
        filterkit::DeleteMediaType(format);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "SetFormat " << HrText(hr);
        hr = graph.builder->ConnectDirect(out.Get(), FirstPin(compressor.Get(), PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "camera to compressor " << HrText(hr);
        hr = graph.builder->ConnectDirect(FirstPin(compressor.Get(), PINDIR_OUTPUT).Get(),
                                          FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "compressor to sink " << HrText(hr);
        return ::testing::AssertionSuccess();
    }

    void RunFor(DWORD ms) {
        graph.control->Run();
        PumpFor(ms);
        graph.control->Stop();
    }
    // At least ms, and then until the sink holds frames JPEGs (a loaded machine gives fewer in
    // that time).
    void RunForAtLeast(DWORD ms, size_t frames) {
        graph.control->Run();
        PumpFor(ms);
        PumpUntil([&] { return sink->Samples().size() >= frames; }, ScaledLimit(10'000));
        graph.control->Stop();
    }
};

// The frame numbers received, each read from its decoded JPEG; fails on one that is not.
std::vector<std::uint32_t> NumbersOf(const std::vector<ReceivedSample>& samples) {
    std::vector<std::uint32_t> numbers;
    for (const auto& s : samples) {
        EXPECT_TRUE(s.frame_number.has_value()) << "a JPEG that does not decode to a numbered picture";
        if (!s.frame_number) continue;
        EXPECT_TRUE(s.has_time);
        EXPECT_EQ(s.start, REFERENCE_TIME{*s.frame_number} * 10000000 / 30)
            << "frame " << *s.frame_number << " keeps its time";
        numbers.push_back(*s.frame_number);
    }
    return numbers;
}

class CompressorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RegisterSet(L"default")); }
    ComScope com_;
};

TEST_F(CompressorTest, EachInputFormatGivesDecodableJpegsInOrder) {
    struct Case {
        int format;
        const char* name;
        LONG width, height;
    };
    const Case cases[] = {{0, "RGB24", 640, 480}, {1, "YUY2", 640, 480}, {3, "RGB32", 160, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompressorGraph g;
        ASSERT_TRUE(g.Build(c.format, {}));
        const filterkit::MediaType out = g.sink->Connected();
        ASSERT_EQ(out->subtype, MEDIASUBTYPE_MJPG);
        const auto* vih = out.FormatAs<VIDEOINFOHEADER>();
        ASSERT_NE(vih, nullptr);
        EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('M', 'J', 'P', 'G'));
        EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
        EXPECT_EQ(vih->AvgTimePerFrame, kFrameTime);

        g.RunForAtLeast(1500, 20);
        const auto numbers = NumbersOf(g.sink->Samples());
        ASSERT_GE(numbers.size(), 20u);
        for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]) << "at " << i;
        EXPECT_EQ(g.compressor->DroppedFrames(), 0u);

        // The last one is a whole JPEG at the camera's size.
        const auto jpeg = g.sink->LastVideoFrame();
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        tolvi::media::JpegDecoder decoder;
        const auto picture = decoder.Decode(jpeg.data(), jpeg.size());
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->Width, c.width);
        EXPECT_EQ(picture->Height, c.height);
    }
}

TEST_F(CompressorTest, WorksOnAtLeastTwoThreads) {
    CompressorGraph g;
    ASSERT_TRUE(g.Build(3, {}));
    g.graph.control->Pause();
    EXPECT_GE(g.compressor->Workers(), 2u);
    EXPECT_GT(g.compressor->Capacity(), g.compressor->Workers());
    g.graph.control->Stop();
}

// Downstream held up for a second: the compressor's small queue fills and frames are dropped
// and counted, while the camera goes on delivering at its pace (a camera held up would lose
// frames the compressor never saw, and it would count none).
TEST_F(CompressorTest, FullQueueDropsAndCountsWithoutHoldingTheCameraUp) {
    CompressorGraph g;
    CompressorSettings settings;
    settings.Workers = 2;
    settings.Capacity = 2;
    ASSERT_TRUE(g.Build(2, settings));
    g.sink->HoldNextSample(1000);
    g.RunFor(2500);

    const std::uint64_t dropped = g.compressor->DroppedFrames();
    EXPECT_GE(dropped, 20u);
    const auto numbers = NumbersOf(g.sink->Samples());
    ASSERT_GE(numbers.size(), 10u);
    std::uint64_t missing = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_GT(numbers[i], numbers[i - 1]) << "at " << i;
        missing += numbers[i] - numbers[i - 1] - 1;
    }
    EXPECT_EQ(missing, dropped) << "every frame missing from the sequence is one the compressor counted";
}

// Under Wine the encoder ignores the quality (its tables are always libjpeg's 75), so the
// value is read back from the options the encoder was given.
TEST_F(CompressorTest, QualityReachesTheEncodersOptions) {
    std::atomic<int> frames{0};
    std::atomic<float> quality{-1.0f};
    CompressorSettings settings;
    settings.OptionsObserver = [&](IPropertyBag2* options) {
        PROPBAG2 name{};
        name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        HRESULT error = S_OK;
        if (SUCCEEDED(options->Read(1, &name, nullptr, &value, &error)) && value.vt == VT_R4) quality = value.fltVal;
        VariantClear(&value);
        ++frames;
    };
    CompressorGraph g;
    ASSERT_TRUE(g.Build(3, std::move(settings)));
    g.RunFor(800);
    EXPECT_GT(frames.load(), 0);
    EXPECT_FLOAT_EQ(quality.load(), 0.9f);
}

}  // namespace
