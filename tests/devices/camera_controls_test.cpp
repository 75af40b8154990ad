// A camera's controls as programs use them: the picture controls (IAMVideoProcAmp, the same
// through IKsPropertySet, the property page) that change the picture and are kept like the
// line flags, flipping and frame rates (IAMVideoControl), and timed starts and stops of the
// capture stream (IAMStreamControl).
#include <gtest/gtest.h>

#include <dshow.h>
#include <evcode.h>
#include <ks.h>
#include <ksmedia.h>
#include <olectl.h>
#include <uuids.h>

#include <numeric>

#include "devices_test_util.h"
#include "filterkit/formats.h"
#include "sample_sink.h"
#include "time_factor.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

constexpr GUID kVideoProcAmpPropertySet = {
    0xc6e13360, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};

ComPtr<IBaseFilter> Camera() { return BindNth(CLSID_VideoInputDeviceCategory, 0); }

TEST(CameraControls, OnlyCamerasOfferThem) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    auto camera = Camera();
    auto mic = BindNth(CLSID_AudioInputDeviceCategory, 0);
    ASSERT_TRUE(camera && mic);
    const IID* cameraOnly[] = {&IID_IAMVideoProcAmp, &IID_IAMVideoControl, &IID_IKsPropertySet,
                               &IID_ISpecifyPropertyPages};
    for (const IID* iid : cameraOnly) {
        EXPECT_TRUE(Query<IUnknown>(camera.Get(), *iid));
        EXPECT_FALSE(Query<IUnknown>(mic.Get(), *iid));
    }
    for (IBaseFilter* device : {camera.Get(), mic.Get()}) {
        auto flags = Query<IAMFilterMiscFlags>(device, IID_IAMFilterMiscFlags);
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    }
    auto capture = FirstPin(camera.Get(), PINDIR_OUTPUT);
    EXPECT_TRUE(Query<IAMStreamControl>(capture.Get(), IID_IAMStreamControl));
    EXPECT_TRUE(Query<IAMBufferNegotiation>(capture.Get(), IID_IAMBufferNegotiation));
}

TEST(CameraControls, PictureControlsHaveRangesRefuseBadValuesAndAreKept) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring instance = InstanceName(0);
    {
        auto amp = Query<IAMVideoProcAmp>(Camera().Get(), IID_IAMVideoProcAmp);
        ASSERT_TRUE(amp);
        struct Range {
            long property, min, max, default_value;
        };
        for (const Range& r : {Range{VideoProcAmp_Brightness, -64, 64, 0}, Range{VideoProcAmp_Contrast, 0, 200, 100},
                               Range{VideoProcAmp_Saturation, 0, 200, 100}}) {
            long min, max, step, def, caps;
            ASSERT_EQ(amp->GetRange(r.property, &min, &max, &step, &def, &caps), S_OK);
            EXPECT_EQ(min, r.min);
            EXPECT_EQ(max, r.max);
            EXPECT_EQ(def, r.default_value);
            long value = 0, flags = 0;
            ASSERT_EQ(amp->Get(r.property, &value, &flags), S_OK);
            EXPECT_EQ(value, r.default_value) << "a set registered afresh starts from the defaults";
        }
        struct SetCase {
            long property, value, flags;
            HRESULT expected;
        };
        const SetCase cases[] = {
            {VideoProcAmp_Brightness, 65, VideoProcAmp_Flags_Manual, E_INVALIDARG},
            {VideoProcAmp_Contrast, -1, VideoProcAmp_Flags_Manual, E_INVALIDARG},
            {VideoProcAmp_Brightness, 10, VideoProcAmp_Flags_Auto, E_INVALIDARG},
            {VideoProcAmp_Hue, 0, VideoProcAmp_Flags_Manual, E_PROP_ID_UNSUPPORTED},
            {VideoProcAmp_Saturation, 150, VideoProcAmp_Flags_Manual, S_OK},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("property " + std::to_string(c.property) + " value " + std::to_string(c.value));
            EXPECT_EQ(amp->Set(c.property, c.value, c.flags), c.expected);
        }
        long min, max, step, def, caps;
        EXPECT_EQ(amp->GetRange(VideoProcAmp_Hue, &min, &max, &step, &def, &caps), E_PROP_ID_UNSUPPORTED);
    }
    EXPECT_EQ(ReadCameraSetting(instance, L"Saturation"), std::optional<long>(150));

    // Bound again: the kept value, also through the driver's property set.
    auto camera = Camera();
    auto amp = Query<IAMVideoProcAmp>(camera.Get(), IID_IAMVideoProcAmp);
    auto ks = Query<IKsPropertySet>(camera.Get(), IID_IKsPropertySet);
    ASSERT_TRUE(amp && ks);
    KSPROPERTY_VIDEOPROCAMP_S property{};
    DWORD returned = 0;
    ASSERT_EQ(ks->Get(kVideoProcAmpPropertySet, KSPROPERTY_VIDEOPROCAMP_SATURATION, nullptr, 0, &property,
                      sizeof(property), &returned),
              S_OK);
    EXPECT_EQ(property.Value, 150);
    property.Value = 20;
    property.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    ASSERT_EQ(
        ks->Set(kVideoProcAmpPropertySet, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, nullptr, 0, &property, sizeof(property)),
        S_OK);
    long value = 0, flags = 0;
    ASSERT_EQ(amp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 20);
    DWORD support = 0;
    EXPECT_EQ(ks->QuerySupported(AMPROPSETID_Pin, 0, &support), E_PROP_SET_UNSUPPORTED);
}

// The camera's first format at 320x240 RGB24 into a sink, run briefly; the last frame.
std::vector<BYTE> CaptureFrame(IBaseFilter* camera, std::vector<ReceivedSample>* samples = nullptr) {
    Graph g;
    auto sink = SampleSink::Make(MEDIATYPE_Video);
    auto out = FirstPin(camera, PINDIR_OUTPUT);
    auto config = Query<IAMStreamConfig>(out.Get(), IID_IAMStreamConfig);
    auto small = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 10000000 / 30);
    if (!config || config->SetFormat(&small.Get()) != S_OK) return {};
    g.builder->AddFilter(camera, L"Camera");
    g.builder->AddFilter(sink.Get(), L"Sink");
    if (g.builder->ConnectDirect(out.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr) != S_OK) return {};
    g.control->Run();
    PumpFor(350);
    g.control->Stop();
    g.builder->RemoveFilter(camera);
    if (samples) *samples = sink->Samples();
    return sink->LastVideoFrame();
}

double Mean(const std::vector<BYTE>& bytes) {
    return bytes.empty() ? 0.0 : std::accumulate(bytes.begin(), bytes.end(), 0.0) / static_cast<double>(bytes.size());
}

TEST(CameraControls, PictureControlsChangeThePicture) {
    ComScope com;
    struct Case {
        const char* name;
        long property;
        long value;
    };
    const Case cases[] = {
        {"brightness up", VideoProcAmp_Brightness, 64},
        {"no contrast", VideoProcAmp_Contrast, 0},
        {"no saturation", VideoProcAmp_Saturation, 0},
    };
    ASSERT_TRUE(RegisterSet(L"default"));
    const auto plain = CaptureFrame(Camera().Get());
    ASSERT_EQ(plain.size(), 320u * 240 * 3);
    bool colourful = false;
    for (size_t i = 0; i + 2 < plain.size(); i += 3) colourful |= plain[i] != plain[i + 1] || plain[i] != plain[i + 2];
    ASSERT_TRUE(colourful);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RegisterSet(L"default"));
        auto camera = Camera();
        auto amp = Query<IAMVideoProcAmp>(camera.Get(), IID_IAMVideoProcAmp);
        ASSERT_EQ(amp->Set(c.property, c.value, VideoProcAmp_Flags_Manual), S_OK);
        const auto frame = CaptureFrame(camera.Get());
        ASSERT_EQ(frame.size(), plain.size());
        switch (c.property) {
            case VideoProcAmp_Brightness:
                EXPECT_GT(Mean(frame), Mean(plain) + 60);
                break;
            case VideoProcAmp_Contrast:
                EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](BYTE b) { return b == 128; }));
                break;
            case VideoProcAmp_Saturation:
                for (size_t i = 0; i + 2 < frame.size(); i += 3) {
                    ASSERT_TRUE(frame[i] == frame[i + 1] && frame[i] == frame[i + 2]) << "a coloured pixel at " << i;
                }
                break;
        }
    }
}

std::uint32_t Reversed16(std::uint32_t value) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit) reversed |= ((value >> bit) & 1u) << (15 - bit);
    return reversed;
}

TEST(CameraControls, VideoControlFlipsThePictureAndReportsFrameRates) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    auto camera = Camera();
    auto control = Query<IAMVideoControl>(camera.Get(), IID_IAMVideoControl);
    ASSERT_TRUE(control);
    auto out = FirstPin(camera.Get(), PINDIR_OUTPUT);
    long caps = 0;
    ASSERT_EQ(control->GetCaps(out.Get(), &caps), S_OK);
    EXPECT_EQ(caps, VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical);
    EXPECT_EQ(control->GetCaps(nullptr, &caps), E_INVALIDARG) << "not a pin of the camera";
    EXPECT_EQ(control->SetMode(out.Get(), VideoControlFlag_Trigger), E_INVALIDARG);

    LONGLONG interval = 0;
    EXPECT_EQ(control->GetCurrentActualFrameRate(out.Get(), &interval), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(control->GetMaxAvailableFrameRate(out.Get(), 0, SIZE{640, 480}, &interval), S_OK);
    EXPECT_EQ(interval, 10000000 / 30);
    EXPECT_EQ(control->GetMaxAvailableFrameRate(out.Get(), 0, SIZE{320, 240}, &interval), E_INVALIDARG);
    EXPECT_EQ(control->GetMaxAvailableFrameRate(out.Get(), 9, SIZE{640, 480}, &interval), E_INVALIDARG);
    long count = 0;
    LONGLONG* rates = nullptr;
    ASSERT_EQ(control->GetFrameRateList(out.Get(), 2, SIZE{320, 240}, &count, &rates), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rates[0], 10000000 / 30);
    CoTaskMemFree(rates);

    // Mirrored, the frame number band reads backwards; upside down it is gone from the top.
    ASSERT_EQ(control->SetMode(out.Get(), VideoControlFlag_FlipHorizontal), S_OK);
    long mode = 0;
    ASSERT_EQ(control->GetMode(out.Get(), &mode), S_OK);
    EXPECT_EQ(mode, VideoControlFlag_FlipHorizontal);
    std::vector<ReceivedSample> samples;
    CaptureFrame(camera.Get(), &samples);
    ASSERT_GE(samples.size(), 3u);
    for (size_t n = 0; n < samples.size(); ++n) {
        ASSERT_TRUE(samples[n].frame_number.has_value());
        EXPECT_EQ(Reversed16(*samples[n].frame_number), n);
    }
    ASSERT_EQ(control->SetMode(out.Get(), VideoControlFlag_FlipVertical), S_OK);
    CaptureFrame(camera.Get(), &samples);
    ASSERT_FALSE(samples.empty());
    EXPECT_FALSE(samples.back().frame_number.has_value());
    EXPECT_EQ(ReadCameraSetting(InstanceName(0), L"Flip"), std::optional<long>(VideoControlFlag_FlipVertical));
}

TEST(CameraControls, PropertyPageShowsThePictureControlsAndTheCameraFollowsItsBars) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    auto camera = Camera();
    auto specify = Query<ISpecifyPropertyPages>(camera.Get(), IID_ISpecifyPropertyPages);
    ASSERT_TRUE(specify);
    CAUUID pages{};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    const CLSID pageClass = pages.pElems[0];
    CoTaskMemFree(pages.pElems);
    auto page = Create<IPropertyPage>(pageClass, IID_IPropertyPage);
    ASSERT_TRUE(page) << "the page's class is not registered";

    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Picture");
    CoTaskMemFree(info.pszTitle);

    IUnknown* objects[] = {camera.Get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    HWND parent = CreateWindowExW(0, L"STATIC", L"page parent", WS_OVERLAPPED, 0, 0, 320, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(parent);
    const RECT rect{0, 0, 280, 130};
    ASSERT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
    HWND window = FindWindowExW(parent, nullptr, L"TolviCameraPage", nullptr);
    ASSERT_TRUE(window);
    HWND saturation = GetDlgItem(window, 100 + 2);
    ASSERT_TRUE(saturation);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // The camera follows the bar at once (a frame that never calls Apply still changes the
    // picture); Apply has nothing left to do.
    SendMessageW(window, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), reinterpret_cast<LPARAM>(saturation));
    auto amp = Query<IAMVideoProcAmp>(camera.Get(), IID_IAMVideoProcAmp);
    long value = -1, flags = 0;
    ASSERT_EQ(amp->Get(VideoProcAmp_Saturation, &value, &flags), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(amp->Get(VideoProcAmp_Saturation, &value, &flags), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    DestroyWindow(parent);
}

// ControlStream's building block: stopping and starting the capture stream of a running graph.
// A stop ends the stream (end of stream after the last frame); a start after it takes the end
// back with a flush. Stops and starts "now" send no event (as documented); a timed stop with a
// cookie sends EC_STREAM_CONTROL_STOPPED with it, and the extra frame asked for, past the stop.
TEST(CameraControls, StreamControlStopsAndStartsTheCaptureStream) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    Graph g;
    auto camera = Camera();
    auto sink = SampleSink::Make(MEDIATYPE_Video);
    auto out = FirstPin(camera.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(g.builder->AddFilter(camera.Get(), L"Camera"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(sink.Get(), L"Sink"), S_OK);
    ASSERT_EQ(g.builder->ConnectDirect(out.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    auto control = Query<IAMStreamControl>(out.Get(), IID_IAMStreamControl);
    ASSERT_TRUE(control);
    ASSERT_EQ(g.control->Run(), S_OK);
    const auto frames = [&] { return sink->Samples().size(); };
    auto events = Query<IMediaEvent>(g.builder.Get(), IID_IMediaEvent);
    const auto queued = [&] {  // the events the graph holds now
        std::vector<GraphEvent> taken;
        GraphEvent e;
        while (events->GetEvent(&e.code, &e.param1, &e.param2, 0) == S_OK) {
            events->FreeEventParams(e.code, e.param1, e.param2);
            taken.push_back(e);
        }
        return taken;
    };
    ASSERT_TRUE(PumpUntil([&] { return frames() > 3; }, ScaledLimit(5000)));

    ASSERT_EQ(control->StopAt(nullptr, FALSE, 7), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return sink->GotEndOfStream(); }, ScaledLimit(5000))) << "no end of stream";
    AM_STREAM_INFO info{};
    ASSERT_EQ(control->GetInfo(&info), S_OK);
    EXPECT_TRUE(info.dwFlags & AM_STREAM_INFO_DISCARDING);
    const size_t atStop = frames();

    ASSERT_EQ(control->StartAt(nullptr, 9), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return frames() > atStop + 3; }, ScaledLimit(5000))) << "no frames after the start";
    EXPECT_FALSE(sink->GotEndOfStream()) << "the start did not take the end back";
    ASSERT_EQ(control->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0u);
    const auto now = queued();
    EXPECT_TRUE(EventsOf(now, EC_STREAM_CONTROL_STOPPED).empty());
    EXPECT_TRUE(EventsOf(now, EC_STREAM_CONTROL_STARTED).empty());

    // A timed stop, now on the graph's clock, with one extra frame.
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(Query<IMediaFilter>(g.builder.Get(), IID_IMediaFilter)->GetSyncSource(&clock), S_OK);
    ASSERT_TRUE(clock);
    REFERENCE_TIME stop = 0;
    // S_FALSE, a success, when the clock has not moved since it was last asked.
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&stop)));
    ASSERT_EQ(control->StopAt(&stop, TRUE, 7), S_OK);
    const REFERENCE_TIME streamStop = stop - sink->StartTime();  // the samples' times are stream times
    ASSERT_TRUE(PumpUntil([&] { return sink->GotEndOfStream(); }, ScaledLimit(5000))) << "no end of stream";
    const auto samples = sink->Samples();
    ASSERT_GE(samples.size(), 2u);
    std::vector<GraphEvent> stopped;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& e : EventsOf(queued(), EC_STREAM_CONTROL_STOPPED)) stopped.push_back(e);
            return !stopped.empty();
        },
        ScaledLimit(5000)));
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].param1, reinterpret_cast<LONG_PTR>(out.Get()));
    EXPECT_EQ(stopped[0].param2, 7);
    // The last frame is the extra one: the only one that starts at or past the stop.
    const auto past = std::count_if(samples.begin(), samples.end(),
                                    [&](const ReceivedSample& sample) { return sample.start >= streamStop; });
    EXPECT_EQ(past, 1) << "frames past the stop: " << past;
    g.control->Stop();
}

}  // namespace
