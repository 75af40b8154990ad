// The compressor's stream edges as a conformance suite drives a filter: samples, flushes, new
// segments and end of stream handed straight to its input pin, and a sink behind it that writes
// down what reaches it, in order. A flush waits for the frame downstream is being handed, a
// refusal lasts only until the flush, events keep their places among the frames, and frames that
// cannot be held or encoded are counted, never the end of the stream or of the process.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "com_helpers.h"
#include "filterkit/formats.h"
#include "filterkit/input_pin.h"
#include "media/filters/mjpeg_compressor.h"
#include "scripted_source.h"
#include "time_factor.h"

using namespace tolvi::test;
using filterkit::ComPtr;
using tolvi::media::CompressorSettings;
using tolvi::media::MjpegCompressor;

namespace {

constexpr REFERENCE_TIME kFrameTime = 10000000 / 30;

// Waits until done holds, looking every few milliseconds; false after the (scaled) limit.
template <class Done>
bool WaitUntil(Done done, DWORD limitMs = 10000) {
    const ULONGLONG end = GetTickCount64() + ScaledLimit(limitMs);
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        Sleep(5);
    }
    return true;
}

// {8D1F4A63-2B7E-4C15-A9D0-6E3B5F7C1A42}
const CLSID kEventSinkClsid = {0x8d1f4a63, 0x2b7e, 0x4c15, {0xa9, 0xd0, 0x6e, 0x3b, 0x5f, 0x7c, 0x1a, 0x42}};

// A renderer that writes down each frame (by its time), each refusal, flush, new segment and
// end of stream. One frame can be held in Receive until the sink's BeginFlush lets it go, as a
// renderer waiting for a frame's time does; the frame is then refused.
class EventSink final : public filterkit::Filter {
public:
    EventSink() : Filter(kEventSinkClsid) {
        auto input = std::make_unique<Input>(*this);
        input_ = input.get();
        AddPin(std::move(input));
    }

    IPin* InputPin() const { return input_; }
    std::vector<std::string> Log() const {
        std::lock_guard lock(lock_);
        return log_;
    }
    void HoldUntilFlush(int frame) { hold_ = frame; }
    bool Holding() const { return holding_; }

private:
    class Input final : public filterkit::InputPin {
    public:
        explicit Input(EventSink& sink) : InputPin(sink, L"In"), sink_(sink) {}

        HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
            const int frame = FrameOf(sample);
            HRESULT hr = InputPin::Receive(sample);
            if (hr == S_OK && frame == sink_.hold_) {
                sink_.holding_ = true;
                WaitUntil([&] { return sink_.flushes_.load() > 0; }, 60000);
                sink_.holding_ = false;
                hr = S_FALSE;
            }
            sink_.Write((hr == S_OK ? "frame " : "refused ") + std::to_string(frame));
            return hr;
        }
        HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
            sink_.Write("new segment");
            return InputPin::NewSegment(start, stop, rate);
        }

    protected:
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
            return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_MJPG ? S_OK : S_FALSE;
        }
        HRESULT OnEndOfStream() override {
            sink_.Write("end of stream");
            return S_OK;
        }
        HRESULT OnBeginFlush() override {
            sink_.Write("begin flush");
            ++sink_.flushes_;
            return S_OK;
        }
        HRESULT OnEndFlush() override {
            sink_.Write("end flush");
            return S_OK;
        }

    private:
        static int FrameOf(IMediaSample* sample) {
            REFERENCE_TIME start = 0, stop = 0;
            return sample->GetTime(&start, &stop) == S_OK ? int(start / kFrameTime) : -1;
        }
        EventSink& sink_;
    };

    void Write(const std::string& entry) {
        std::lock_guard lock(lock_);
        log_.push_back(entry);
    }

    Input* input_;
    std::atomic<int> hold_{-1};
    std::atomic<bool> holding_{false};
    std::atomic<int> flushes_{0};
    mutable std::mutex lock_;
    std::vector<std::string> log_;
};

// A source pin that only connects, the compressor, and the sink, in a paused graph; the test
// hands the compressor's input its samples itself, as the source's streaming thread would.
struct StreamGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<ScriptedSource> source;
    ComPtr<MjpegCompressor> compressor;
    ComPtr<EventSink> sink = filterkit::MakeComObject<EventSink>();
    ComPtr<IPin> input;
    ComPtr<IMemInputPin> memInput;
    ComPtr<IMemAllocator> allocator;
    LONG width, height;

    StreamGraph(LONG w, LONG h, CompressorSettings settings) : width(w), height(h) {
        source = MakeScriptedSource(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrameTime), {});
        compressor = tolvi::media::MakeMjpegCompressor(std::move(settings));
    }
    ~StreamGraph() {
        if (control) control->Stop();
    }

    ::testing::AssertionResult Start() {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph))))
            return ::testing::AssertionFailure() << "no filter graph";
        graph.As(&control);
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
        ComPtr<IBaseFilter> sourceFilter;
        source.As(&sourceFilter);
        graph->AddFilter(sourceFilter.Get(), L"Source");
        graph->AddFilter(compressor.Get(), L"MJPEG Compressor");
        graph->AddFilter(sink.Get(), L"Sink");
        input = FirstPin(compressor.Get(), PINDIR_INPUT);
        HRESULT hr = graph->ConnectDirect(source->Output(), input.Get(), nullptr);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "source to compressor " << HrText(hr);
        hr = graph->ConnectDirect(FirstPin(compressor.Get(), PINDIR_OUTPUT).Get(), sink->InputPin(), nullptr);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "compressor to sink " << HrText(hr);
        input.As(&memInput);
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator));
        ALLOCATOR_PROPERTIES wanted{4, width * height * 3, 1, 0}, actual{};
        if (!memInput || !allocator || FAILED(allocator->SetProperties(&wanted, &actual)) ||
            FAILED(allocator->Commit()))
            return ::testing::AssertionFailure() << "no allocator for the test's samples";
        hr = control->Pause();
        if (FAILED(hr)) return ::testing::AssertionFailure() << "Pause " << HrText(hr);
        return ::testing::AssertionSuccess();
    }

    // Frame n (a grey picture), stamped n frames' time; shortBy bytes less than a picture.
    HRESULT Receive(int n, long shortBy = 0) {
        ComPtr<IMediaSample> sample;
        HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::fill(data, data + width * height * 3, BYTE(0x80));
        sample->SetActualDataLength(width * height * 3 - shortBy);
        REFERENCE_TIME start = n * kFrameTime, stop = start + kFrameTime;
        sample->SetTime(&start, &stop);
        return memInput->Receive(sample.Get());
    }
    bool SinkLogs(size_t entries) {
        return WaitUntil([&] { return sink->Log().size() >= entries; });
    }
};

TEST(CompressorStream, FlushWaitsForTheFrameDownstreamHoldsAndEventsKeepTheirPlaces) {
    ComScope com;
    std::atomic<bool> holdEncoding{false};
    CompressorSettings settings;
    settings.Workers = 2;
    settings.Capacity = 8;
    settings.OptionsObserver = [&](IPropertyBag2*) { WaitUntil([&] { return !holdEncoding.load(); }, 60000); };
    StreamGraph g(160, 120, std::move(settings));
    ASSERT_TRUE(g.Start());

    // A new segment before any frame, then frames, reach the sink in order.
    ASSERT_EQ(g.input->NewSegment(0, kFrameTime * 1000, 1.0), S_OK);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(g.Receive(n), S_OK);
    ASSERT_TRUE(g.SinkLogs(4));

    // Downstream holds frame 3 while frames 4 and 5 wait behind it: BeginFlush lets the sink
    // refuse frame 3, the compressor refuses samples until EndFlush, and EndFlush reaches the
    // sink only once frame 3 is back.
    g.sink->HoldUntilFlush(3);
    ASSERT_EQ(g.Receive(3), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return g.sink->Holding(); }));
    ASSERT_EQ(g.Receive(4), S_OK);
    ASSERT_EQ(g.Receive(5), S_OK);
    ASSERT_EQ(g.input->BeginFlush(), S_OK);
    EXPECT_EQ(g.Receive(6), S_FALSE) << "a sample while flushing is refused";
    ASSERT_EQ(g.input->EndFlush(), S_OK);

    // After the flush the stream goes on; a new segment and end of stream come after the
    // frames before them, however long those take to encode.
    EXPECT_EQ(g.Receive(7), S_OK) << "downstream's refusal while flushing lasts only until EndFlush";
    holdEncoding = true;
    EXPECT_EQ(g.Receive(8), S_OK);
    ASSERT_EQ(g.input->NewSegment(kFrameTime * 9, kFrameTime * 1000, 1.0), S_OK);
    EXPECT_EQ(g.Receive(9), S_OK);
    ASSERT_EQ(g.input->EndOfStream(), S_OK);
    holdEncoding = false;
    ASSERT_TRUE(g.SinkLogs(12));
    const std::vector<std::string> expected{"new segment", "frame 0",     "frame 1",   "frame 2",
                                            "begin flush", "refused 3",   "end flush", "frame 7",
                                            "frame 8",     "new segment", "frame 9",   "end of stream"};
    EXPECT_EQ(g.sink->Log(), expected);
    EXPECT_EQ(g.compressor->DroppedFrames(), 0u) << "frames flushed are not dropped";
}

TEST(CompressorStream, FramesItCannotHoldOrTakeAreCountedAndTheStreamGoesOn) {
    ComScope com;
    // An 8 x 8 picture's JPEG is larger than the picture itself, the largest a sample may be.
    StreamGraph g(8, 8, {});
    ASSERT_TRUE(g.Start());
    for (int n = 0; n < 3; ++n) ASSERT_EQ(g.Receive(n), S_OK) << "frame " << n;
    ASSERT_EQ(g.Receive(3, 1), S_OK) << "a short sample";
    EXPECT_TRUE(WaitUntil([&] { return g.compressor->DroppedFrames() == 4; }))
        << "each frame too large to be held is one drop, and so is a short sample: " << g.compressor->DroppedFrames();
    EXPECT_EQ(g.Receive(4), S_OK) << "a frame too large does not end the stream";
    ASSERT_EQ(g.input->EndOfStream(), S_OK);
    ASSERT_TRUE(g.SinkLogs(1));
    EXPECT_EQ(g.sink->Log(), std::vector<std::string>{"end of stream"});
}

TEST(CompressorStream, AnEncoderThatKeepsThrowingDropsItsFramesAndAbortsTheStream) {
    ComScope com;
    CompressorSettings settings;
    settings.OptionsObserver = [](IPropertyBag2*) { throw std::runtime_error("the encoder gave up"); };
    StreamGraph g(160, 120, std::move(settings));
    ASSERT_TRUE(g.Start());
    const int frames = int(tolvi::media::EncodingQueue::kFailuresInARow) + 2;
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(g.Receive(n), S_OK);
        // One at a time, so that none is dropped for want of room.
        ASSERT_TRUE(WaitUntil([&] { return g.compressor->DroppedFrames() == std::uint64_t(n + 1); }));
    }
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    bool aborted = false;
    while (!aborted && g.events->GetEvent(&code, &param1, &param2, ScaledLimit(10000)) == S_OK) {
        aborted = code == EC_ERRORABORT;
        if (aborted) {
            EXPECT_EQ(HRESULT(param1), E_FAIL);
        }
        g.events->FreeEventParams(code, param1, param2);
    }
    EXPECT_TRUE(aborted) << "the graph is told the stream cannot go on";
    EXPECT_EQ(g.compressor->DeliveredFrames(), 0u);
}

}  // namespace
