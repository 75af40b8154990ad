// The stand-in MJPEG Decompressor: registered as Windows' is (its class, normal merit, MJPG
// in), so the graph puts it between a camera's MJPG pin and a filter that takes RGB only, and
// the pictures come out decoded, at the camera's size, in order with their times. A frame that
// declares another size than the connection's is left out and counted before anything is
// allocated for it, and a type whose picture no buffer can hold is refused.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "../devices/devices_test_util.h"
#include "filterkit/formats.h"
#include "filterkit/media_type.h"
#include "media/filters/preview_mirror.h"
#include "media/jpeg/jpeg_codec.h"
#include "sample_sink.h"
#include "scripted_source.h"
#include "time_factor.h"
#include "tolvi_devices/test_picture.h"

using namespace tolvi::test;

namespace {

CLSID ClassOf(IBaseFilter* filter) {
    CLSID clsid{};
    filter->GetClassID(&clsid);
    return clsid;
}

bool GraphHolds(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters))) return false;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, &filter, nullptr) == S_OK)
        if (ClassOf(filter.Get()) == clsid) return true;
    return false;
}

TEST(MjpegDecompressor, IsListedForMjpegWithNormalMerit) {
    auto mapper = Create<IFilterMapper2>(CLSID_FilterMapper2, IID_IFilterMapper2);
    ASSERT_TRUE(mapper);
    const GUID types[] = {MEDIATYPE_Video, MEDIASUBTYPE_MJPG};
    ComPtr<IEnumMoniker> found;
    ASSERT_EQ(mapper->EnumMatchingFilters(&found, 0, TRUE, MERIT_NORMAL, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE,
                                          0, nullptr, nullptr, nullptr),
              S_OK);
    bool listed = false;
    ComPtr<IMoniker> moniker;
    while (found->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()));
        VARIANT clsid;
        VariantInit(&clsid);
        if (bag && SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR) {
            CLSID value{};
            CLSIDFromString(clsid.bstrVal, &value);
            listed |= value == CLSID_MjpegDec;
        }
        VariantClear(&clsid);
    }
    EXPECT_TRUE(listed) << "the mapper does not offer it for MJPG at normal merit";
}

// The camera's MJPG formats connected to the preview mirror, which takes uncompressed pictures
// only, by the graph's intelligent connect: the decompressor goes in between.
TEST(MjpegDecompressor, DecodesACamerasMjpgForAFilterThatTakesRgb) {
    ASSERT_TRUE(RegisterSet(L"default"));
    struct Case {
        int format;
        LONG width, height;
    };
    for (const Case c : {Case{5, 640, 480}, Case{6, 1280, 720}, Case{8, 1920, 1080}}) {
        SCOPED_TRACE(c.width);
        Graph g;
        auto camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
        ASSERT_TRUE(camera);
        std::atomic<bool> mirrored{false};
        auto mirror = tolvi::media::MakePreviewMirror(mirrored);
        auto sink = SampleSink::Make(MEDIATYPE_Video);
        g.builder->AddFilter(camera.Get(), L"Camera");
        g.builder->AddFilter(mirror.Get(), L"Mirror");
        g.builder->AddFilter(sink.Get(), L"Sink");
        auto out = FirstPin(camera.Get(), PINDIR_OUTPUT);
        auto config = Query<IAMStreamConfig>(out.Get(), IID_IAMStreamConfig);
        AM_MEDIA_TYPE* mt = nullptr;
        BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
        ASSERT_EQ(config->GetStreamCaps(c.format, &mt, caps), S_OK);
        ASSERT_EQ(mt->subtype, MEDIASUBTYPE_MJPG);
        ASSERT_EQ(config->SetFormat(mt), S_OK);
        filterkit::DeleteMediaType(mt);

        ASSERT_EQ(g.builder->Connect(out.Get(), FirstPin(mirror.Get(), PINDIR_INPUT).Get()), S_OK);
        EXPECT_TRUE(GraphHolds(g.builder.Get(), CLSID_MjpegDec));
        ASSERT_EQ(g.builder->ConnectDirect(FirstPin(mirror.Get(), PINDIR_OUTPUT).Get(),
                                           FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        const filterkit::MediaType connected = sink->Connected();
        EXPECT_TRUE(connected->subtype == MEDIASUBTYPE_RGB24 || connected->subtype == MEDIASUBTYPE_RGB32);
        const auto* vih = connected.FormatAs<VIDEOINFOHEADER>();
        ASSERT_TRUE(vih);
        EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);

        g.control->Run();
        EXPECT_TRUE(PumpUntil([&] { return sink->Samples().size() >= 20; }, ScaledLimit(10000)));
        g.control->Stop();
        const auto samples = sink->Samples();
        ASSERT_GE(samples.size(), 20u);
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            ASSERT_TRUE(samples[i].frame_number.has_value()) << "a decoded picture without its number";
            EXPECT_EQ(samples[i].start, REFERENCE_TIME{*samples[i].frame_number} * 10000000 / 30);
            if (i > 0) {
                EXPECT_GT(*samples[i].frame_number, *samples[i - 1].frame_number);
            }
        }
    }
}

constexpr REFERENCE_TIME kFrame = 10000000 / 30;

// The camera's picture numbered n as one JPEG, as the camera's MJPG formats make it.
std::vector<std::uint8_t> CameraJpeg(std::uint32_t n, LONG width, LONG height) {
    const LONG stride = filterkit::ImageStride(width, 24);
    std::vector<BYTE> bottomUp(static_cast<size_t>(stride) * height), topDown(bottomUp.size());
    tolvi::devices::DrawTestPicture({width, height, MEDIASUBTYPE_RGB24, stride}, n, bottomUp.data());
    for (LONG y = 0; y < height; ++y)
        std::memcpy(&topDown[static_cast<size_t>(y) * stride], &bottomUp[static_cast<size_t>(height - 1 - y) * stride],
                    static_cast<size_t>(stride));
    return tolvi::media::JpegEncoder().Encode(topDown.data(), width, height, stride);
}

// The JPEG with its frame header (the first SOF segment) declaring width x height instead.
std::vector<std::uint8_t> DeclaringSize(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    for (size_t at = 2; at + 9 <= jpeg.size();) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header in the JPEG";
    return jpeg;
}

ComPtr<IBaseFilter> MakeDecompressor() { return Create<IBaseFilter>(CLSID_MjpegDec, IID_IBaseFilter); }

// Frames whose header lies about their size, or that are no JPEG, among good ones: each is
// left out and counted, none costs the picture it claims (16384 x 16384 would be 1.5 GB and
// seconds of decoding, 32768 x 32768 more than the process can have), and the good frames
// around them come out decoded, in order.
TEST(MjpegDecompressor, LeavesOutAndCountsFramesThatDeclareAnotherSize) {
    constexpr LONG kWidth = 320, kHeight = 240;
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> spoil;
    };
    const Case cases[] = {
        {"claims 16384 x 16384", [](auto jpeg) { return DeclaringSize(std::move(jpeg), 16384, 16384); }},
        {"claims 32768 x 32768", [](auto jpeg) { return DeclaringSize(std::move(jpeg), 32768, 32768); }},
        {"claims the connected width, twice the height",
         [](auto jpeg) { return DeclaringSize(std::move(jpeg), kWidth, 2 * kHeight); }},
        {"claims no height (DNL)", [](auto jpeg) { return DeclaringSize(std::move(jpeg), kWidth, 0); }},
        {"no start of image",
         [](auto jpeg) {
             jpeg[1] = 0x00;
             return jpeg;
         }},
        {"cut short before its frame header",
         [](auto jpeg) {
             jpeg.resize(24);
             return jpeg;
         }},
    };
    const auto type = filterkit::MakeCompressedVideoType(MEDIASUBTYPE_MJPG, kWidth, kHeight, 24, kFrame);
    std::vector<ScriptedSample> script;
    std::uint32_t n = 0;
    auto add = [&](std::vector<std::uint8_t> data) {
        script.push_back({n * kFrame, (n + 1) * kFrame, std::move(data)});
        ++n;
    };
    add(CameraJpeg(n, kWidth, kHeight));
    for (const Case& c : cases) {
        add(c.spoil(CameraJpeg(n, kWidth, kHeight)));
        add(CameraJpeg(n, kWidth, kHeight));
    }
    const size_t spoiled = std::size(cases), good = script.size() - spoiled;

    Graph g;
    auto source = MakeScriptedSource(type, std::move(script));
    auto decompressor = MakeDecompressor();
    ASSERT_TRUE(decompressor);
    auto counts = Query<IAMDroppedFrames>(decompressor.Get(), IID_IAMDroppedFrames);
    ASSERT_TRUE(counts) << "the frames left out are not counted";
    auto sink = SampleSink::Make(MEDIATYPE_Video);
    g.builder->AddFilter(source.Get(), L"Source");
    g.builder->AddFilter(decompressor.Get(), L"Decompressor");
    g.builder->AddFilter(sink.Get(), L"Sink");
    ASSERT_EQ(g.builder->ConnectDirect(source->Output(), FirstPin(decompressor.Get(), PINDIR_INPUT).Get(), &type.Get()),
              S_OK);
    ASSERT_EQ(g.builder->ConnectDirect(FirstPin(decompressor.Get(), PINDIR_OUTPUT).Get(),
                                       FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_EQ(WaitForSingleObject(source->Done(), 20000), WAIT_OBJECT_0) << "the source did not get through its frames";
    EXPECT_EQ(source->DeliveryResult(), S_OK) << "the stream stopped at a spoiled frame";
    long dropped = -1, delivered = -1;
    ASSERT_EQ(counts->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(counts->GetNumNotDropped(&delivered), S_OK);
    g.control->Stop();
    EXPECT_EQ(dropped, static_cast<long>(spoiled));
    EXPECT_EQ(delivered, static_cast<long>(good));
    const auto samples = sink->Samples();
    ASSERT_EQ(samples.size(), good);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const std::uint32_t number = i == 0 ? 0 : static_cast<std::uint32_t>(2 * i);  // the good ones' numbers
        EXPECT_EQ(samples[i].frame_number, number);
        EXPECT_EQ(samples[i].start, number * kFrame);
    }
}

// The decoded picture of an MJPG type must fit one allocator buffer (a long): a type past
// that, or past the largest JPEG, is refused at the input, instead of an allocator of a size
// that wrapped; one that fits gets buffers of the whole picture.
TEST(MjpegDecompressor, RefusesTypesWhosePictureNoBufferHolds) {
    struct Case {
        LONG width, height;
        bool accepted;
    };
    const Case cases[] = {
        {65500, 10929, false},  // RGB24: 2,147,548,500 bytes, past a long
        {65535, 65535, false},  // past 4 GiB
        {70000, 100, false},    // wider than a JPEG can be
        {320, -70000, false},   // taller than a JPEG can be
        {1920, 1080, true},    {65500, 8000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Graph g;
        const auto type = filterkit::MakeCompressedVideoType(MEDIASUBTYPE_MJPG, c.width, c.height, 24, kFrame);
        auto source = MakeScriptedSource(type, {});
        auto decompressor = MakeDecompressor();
        ASSERT_TRUE(decompressor);
        auto sink = SampleSink::Make(MEDIATYPE_Video);
        g.builder->AddFilter(source.Get(), L"Source");
        g.builder->AddFilter(decompressor.Get(), L"Decompressor");
        g.builder->AddFilter(sink.Get(), L"Sink");
        const HRESULT in =
            g.builder->ConnectDirect(source->Output(), FirstPin(decompressor.Get(), PINDIR_INPUT).Get(), &type.Get());
        EXPECT_EQ(SUCCEEDED(in), c.accepted) << HrText(in);
        if (!c.accepted || FAILED(in)) continue;
        auto sinkInput = FirstPin(sink.Get(), PINDIR_INPUT);
        ASSERT_EQ(g.builder->ConnectDirect(FirstPin(decompressor.Get(), PINDIR_OUTPUT).Get(), sinkInput.Get(), nullptr),
                  S_OK);
        auto memInput = Query<IMemInputPin>(sinkInput.Get(), IID_IMemInputPin);
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(memInput->GetAllocator(&allocator), S_OK);
        ALLOCATOR_PROPERTIES props{};
        ASSERT_EQ(allocator->GetProperties(&props), S_OK);
        EXPECT_GE(props.cBuffers, 1);
        EXPECT_GE(static_cast<long long>(props.cbBuffer),
                  static_cast<long long>(filterkit::ImageStride(c.width, 24)) * std::abs(c.height));
    }
}

}  // namespace
