// The shared filter plumbing where graphs do not reach it by themselves: media type copies,
// enumerator edge cases and the connection rules a pin enforces.
#include <gtest/gtest.h>

#include <dshow.h>
#include <amvideo.h>
#include <uuids.h>

#include "devices_test_util.h"
#include "filterkit/enumerators.h"
#include "filterkit/formats.h"
#include "sample_sink.h"

using namespace tolvi::test;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

TEST(FilterKit, MediaTypeCopiesOwnTheirFormatBlock) {
    auto original = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, 333333);
    filterkit::MediaType copy = original;
    ASSERT_NE(copy->pbFormat, original->pbFormat);
    EXPECT_TRUE(copy.SameAs(original.Get()));
    copy.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth = 320;
    EXPECT_EQ(original.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth, 640);
    EXPECT_FALSE(copy.SameAs(original.Get()));

    filterkit::MediaType moved = std::move(copy);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy->pbFormat, nullptr);
    EXPECT_EQ(moved.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth, 320);

    AM_MEDIA_TYPE pattern{};
    pattern.majortype = MEDIATYPE_Video;
    EXPECT_TRUE(filterkit::MediaTypeMatches(pattern, original.Get()));
    pattern.subtype = MEDIASUBTYPE_YUY2;
    EXPECT_FALSE(filterkit::MediaTypeMatches(pattern, original.Get()));
}

TEST(FilterKit, Rgb565IsDescribedByItsColourMasks) {
    const auto rgb565 = filterkit::MakeVideoType(MEDIASUBTYPE_RGB565, 64, 48, 16, 333333);
    ASSERT_EQ(rgb565->cbFormat, sizeof(VIDEOINFOHEADER) + 3 * sizeof(DWORD));
    const auto* vih = rgb565.FormatAs<VIDEOINFOHEADER>();
    EXPECT_EQ(vih->bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 64u * 2 * 48);
    const auto* masks = reinterpret_cast<const DWORD*>(rgb565->pbFormat + sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);

    const auto rgb555 = filterkit::MakeVideoType(MEDIASUBTYPE_RGB555, 64, 48, 16, 333333);
    EXPECT_EQ(rgb555->cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(rgb555.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
}

TEST(FilterKit, MediaTypeEnumeratorNextSkipResetClone) {
    std::vector<filterkit::MediaType> types{filterkit::MakePcmAudioType(44100, 16, 2),
                                            filterkit::MakePcmAudioType(8000, 8, 1)};
    ComPtr<IEnumMediaTypes> e;
    ASSERT_EQ(filterkit::CreateMediaTypeEnumerator(types, &e), S_OK);
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_TRUE(types[1].SameAs(*got[1]));
    EXPECT_NE(got[1]->pbFormat, types[1]->pbFormat) << "handed out as a copy";
    for (ULONG i = 0; i < fetched; ++i) filterkit::DeleteMediaType(got[i]);
    EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(e->Skip(5), S_FALSE);
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone keeps the position it was made at";
    EXPECT_TRUE(types[1].SameAs(*got[0]));
    filterkit::DeleteMediaType(got[0]);
}

TEST(FilterKit, PinsEnforceDirectionTypeStateAndSingleConnection) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    Graph g;
    auto camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
    ASSERT_TRUE(camera);
    auto video = SampleSink::Make(MEDIATYPE_Video);
    auto audio = SampleSink::Make(MEDIATYPE_Audio);
    ASSERT_EQ(g.builder->AddFilter(camera.Get(), L"Camera"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(video.Get(), L"Video"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(audio.Get(), L"Audio"), S_OK);
    auto out = FirstPin(camera.Get(), PINDIR_OUTPUT);
    auto videoIn = FirstPin(video.Get(), PINDIR_INPUT);
    auto audioIn = FirstPin(audio.Get(), PINDIR_INPUT);

    EXPECT_EQ(out->Connect(audioIn.Get(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(out->Connect(out.Get(), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(videoIn->Connect(out.Get(), nullptr), E_UNEXPECTED) << "input pins are connected from upstream";
    ASSERT_EQ(g.builder->ConnectDirect(out.Get(), videoIn.Get(), nullptr), S_OK);
    EXPECT_EQ(out->Connect(videoIn.Get(), nullptr), VFW_E_ALREADY_CONNECTED);

    ComPtr<IPin> peer;
    EXPECT_EQ(out->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer.Get(), videoIn.Get());
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_EQ(out->Disconnect(), S_FALSE);
    EXPECT_EQ(out->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
}

// A live source: the graph's Pause and Run succeed plainly; only the paused state says there
// is nothing to cue: a camera once its pin is connected, a microphone always (as Windows'
// video and audio capture filters answer).
TEST(FilterKit, LiveSourcesPauseAndRunWithSOkAndCannotCueAsWindowsCaptureFiltersSay) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    struct Case {
        const char* name;
        const CLSID* category;
        const GUID* major;
        bool connected;
        HRESULT paused;
    };
    const Case cases[] = {
        {"camera, nothing connected", &CLSID_VideoInputDeviceCategory, &MEDIATYPE_Video, false, S_OK},
        {"camera, capture pin connected", &CLSID_VideoInputDeviceCategory, &MEDIATYPE_Video, true, VFW_S_CANT_CUE},
        {"microphone, nothing connected", &CLSID_AudioInputDeviceCategory, &MEDIATYPE_Audio, false, VFW_S_CANT_CUE},
        {"microphone, capture pin connected", &CLSID_AudioInputDeviceCategory, &MEDIATYPE_Audio, true, VFW_S_CANT_CUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        auto device = BindNth(*c.category, 0);
        ASSERT_TRUE(device);
        ASSERT_EQ(g.builder->AddFilter(device.Get(), L"Device"), S_OK);
        auto sink = SampleSink::Make(*c.major);
        if (c.connected) {
            ASSERT_EQ(g.builder->AddFilter(sink.Get(), L"Sink"), S_OK);
            ASSERT_EQ(g.builder->ConnectDirect(FirstPin(device.Get(), PINDIR_OUTPUT).Get(),
                                               FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr),
                      S_OK);
        }
        FILTER_STATE state;
        EXPECT_EQ(g.control->Pause(), S_OK);
        EXPECT_EQ(device->GetState(0, &state), c.paused);
        EXPECT_EQ(state, State_Paused);
        EXPECT_EQ(g.control->Run(), S_OK);
        EXPECT_EQ(device->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Running);
        EXPECT_EQ(device->Pause(), S_OK) << "the filter itself";
        EXPECT_EQ(device->GetState(0, &state), c.paused);
        EXPECT_EQ(device->Run(0), S_OK);
        EXPECT_EQ(g.control->Stop(), S_OK);
        EXPECT_EQ(device->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
    }
}

}  // namespace
