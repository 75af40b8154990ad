// The stand-in MJPEG Decompressor: registered as Windows' is (its class, normal merit, MJPG
// in), so the graph puts it between a camera's MJPG pin and a filter that takes RGB only, and
// the pictures come out decoded, at the camera's size, in order with their times.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <atomic>
#include <string>

#include "../devices/devices_test_util.h"
#include "filterkit/media_type.h"
#include "media/filters/preview_mirror.h"
#include "sample_sink.h"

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
    for (const Case c : {Case{5, 640, 480}, Case{6, 1280, 720}}) {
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
        PumpFor(1500);
        g.control->Stop();
        const auto samples = sink->Samples();
        ASSERT_GE(samples.size(), 20u);
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            ASSERT_TRUE(samples[i].frame_number.has_value()) << "a decoded picture without its number";
            EXPECT_EQ(samples[i].start, REFERENCE_TIME{*samples[i].frame_number} * 10000000 / 30);
            if (i > 0) EXPECT_GT(*samples[i].frame_number, *samples[i - 1].frame_number);
        }
    }
}

}  // namespace
