// The fixture sets as a program sees them through the system device enumerator: which
// devices each set lists, in order; what each device shows when bound (pins, categories,
// formats, input lines); and what stays behind in the registry.
#include <gtest/gtest.h>

#include <dshow.h>
#include <amvideo.h>
#include <mmreg.h>
#include <uuids.h>

#include "devices_test_util.h"
#include "filterkit/media_type.h"
#include "filterkit/registry.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

std::vector<std::wstring> NamesOf(const std::vector<Device>& devices) {
    std::vector<std::wstring> names;
    for (const auto& d : devices) names.push_back(d.friendly_name);
    return names;
}

std::vector<std::wstring> ExpectedNames(const FixtureSet& set, DeviceKind kind) {
    std::vector<std::wstring> names;
    for (const auto& d : set.devices)
        if (d.kind == kind) names.push_back(d.name);
    return names;
}

// Our format list as the pin must report it: the same order, the same formats.
void ExpectFormats(IPin* pin, const PinRow& row) {
    auto types = MediaTypesOf(pin);
    auto config = Query<IAMStreamConfig>(pin, IID_IAMStreamConfig);
    ASSERT_TRUE(config) << "no IAMStreamConfig";
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    const auto video = VideoFormats(row.formats);
    const auto audio = AudioFormats(row.formats);
    const size_t expected = video.size() + audio.size();
    EXPECT_EQ(types.size(), expected);
    EXPECT_EQ(static_cast<size_t>(count), expected);
    EXPECT_EQ(size, video.empty() ? static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS))
                                  : static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    for (size_t i = 0; i < types.size() && i < expected; ++i) {
        SCOPED_TRACE("format " + std::to_string(i));
        AM_MEDIA_TYPE* caps_type = nullptr;
        BYTE caps[256] = {};
        ASSERT_EQ(config->GetStreamCaps(static_cast<int>(i), &caps_type, caps), S_OK);
        for (const AM_MEDIA_TYPE* mt :
             {static_cast<const AM_MEDIA_TYPE*>(types[i]), static_cast<const AM_MEDIA_TYPE*>(caps_type)}) {
            if (!video.empty()) {
                ASSERT_EQ(mt->formattype, FORMAT_VideoInfo);
                const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
                EXPECT_EQ(mt->subtype, video[i].subtype);
                EXPECT_EQ(vih->bmiHeader.biWidth, video[i].width);
                EXPECT_EQ(vih->bmiHeader.biHeight, video[i].height);
                EXPECT_EQ(vih->bmiHeader.biBitCount, video[i].bit_count);
                EXPECT_EQ(vih->AvgTimePerFrame, 10000000 / 30);
            } else {
                ASSERT_EQ(mt->formattype, FORMAT_WaveFormatEx);
                const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
                EXPECT_EQ(mt->subtype, MEDIASUBTYPE_PCM);
                EXPECT_EQ(wfx->nSamplesPerSec, audio[i].samples_per_sec);
                EXPECT_EQ(wfx->wBitsPerSample, audio[i].bits_per_sample);
                EXPECT_EQ(wfx->nChannels, audio[i].channels);
            }
        }
        if (!video.empty()) {
            const auto* vcaps = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps);
            EXPECT_EQ(vcaps->MaxOutputSize.cx, video[i].width);
            EXPECT_EQ(vcaps->MinFrameInterval, 10000000 / 30);
        } else {
            const auto* acaps = reinterpret_cast<const AUDIO_STREAM_CONFIG_CAPS*>(caps);
            EXPECT_EQ(acaps->MaximumSampleFrequency, AudioCapsRange(row.formats).max_rate);
        }
        filterkit::DeleteMediaType(caps_type);
    }
    for (auto* mt : types) filterkit::DeleteMediaType(mt);
}

void ExpectDevice(const Device& listed, const DeviceRow& row) {
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = Bind(listed, filter);
    if (!row.binds) {
        EXPECT_TRUE(FAILED(hr)) << "a device registered with a class no server offers bound";
        return;
    }
    ASSERT_EQ(hr, S_OK) << HrText(hr);
    auto pins = PinsOf(filter.Get());
    ASSERT_EQ(pins.size(), row.pins.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        const PinRow& pinRow = row.pins[i];
        IPin* pin = pins[i].Get();
        SCOPED_TRACE("pin " + Narrow(pinRow.name));
        EXPECT_EQ(PinName(pin), pinRow.name);
        const bool output = pinRow.kind == PinKind::VideoCapture || pinRow.kind == PinKind::VideoPreview ||
                            pinRow.kind == PinKind::AudioCapture;
        EXPECT_EQ(PinDirection(pin), output ? PINDIR_OUTPUT : PINDIR_INPUT);
        if (output) {
            EXPECT_EQ(PinCategory(pin),
                      pinRow.kind == PinKind::VideoPreview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE);
            ExpectFormats(pin, pinRow);
        }
        if (pinRow.kind == PinKind::AudioLine) {
            auto mixer = Query<IAMAudioInputMixer>(pin, IID_IAMAudioInputMixer);
            EXPECT_EQ(mixer != nullptr, pinRow.has_mixer);
            if (mixer) {
                BOOL enabled = -1;
                EXPECT_EQ(mixer->get_Enable(&enabled), S_OK);
                EXPECT_EQ(enabled != FALSE, pinRow.line_enabled);
            }
        }
    }
}

TEST(DeviceSets, EachSetListsExactlyItsDevicesInOrderAndEachBinds) {
    ComScope com;
    for (const auto& set : FixtureSets()) {
        SCOPED_TRACE("set " + Narrow(set.name));
        ASSERT_TRUE(RegisterSet(set.name));
        EXPECT_EQ(RegisteredSetName(), set.name);
        for (DeviceKind kind : {DeviceKind::Camera, DeviceKind::Microphone}) {
            const auto listed = DevicesIn(CategoryOf(kind));
            EXPECT_EQ(NamesOf(listed), ExpectedNames(set, kind));
            size_t n = 0;
            for (const auto& row : set.devices) {
                if (row.kind != kind) continue;
                SCOPED_TRACE("device " + std::to_string(n));
                if (n < listed.size()) ExpectDevice(listed[n], row);
                ++n;
            }
        }
    }
}

TEST(DeviceSets, ADeviceKeptAsItsDisplayNameBindsAgain) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"two-cameras-one-mic"));
    const auto cameras = DevicesIn(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(cameras.size(), 2u);
    ComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    ULONG eaten = 0;
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(MkParseDisplayName(context.Get(), cameras[1].display_name.c_str(), &eaten, &moniker), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())),
              S_OK);
    EXPECT_EQ(PinsOf(filter.Get()).size(), 1u);
}

TEST(DeviceSets, CaptureGraphBuilderFindsEachStreamConfigByCategoryAndType) {
    ComScope com;
    struct Case {
        const wchar_t* set;
        REFCLSID category;
        const GUID* pin_category;
        const GUID* type;
        int formats;
    };
    // The default camera lists five larger formats last: RGB24 1280 x 720, MJPG 640 x 480 and
    // 1280 x 720, RGB24 and MJPG 1920 x 1080.
    const Case cases[] = {
        {L"default", CLSID_VideoInputDeviceCategory, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, 9},
        {L"default", CLSID_AudioInputDeviceCategory, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, 3},
        {L"camera-preview-capture", CLSID_VideoInputDeviceCategory, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, 4},
        {L"camera-input-first", CLSID_VideoInputDeviceCategory, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.set));
        ASSERT_TRUE(RegisterSet(c.set));
        Graph g;
        auto device = BindNth(c.category, 0);
        ASSERT_TRUE(device);
        ASSERT_EQ(g.builder->AddFilter(device.Get(), L"Device"), S_OK);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(g.capture->FindInterface(c.pin_category, c.type, device.Get(), IID_IAMStreamConfig,
                                           reinterpret_cast<void**>(config.GetAddressOf())),
                  S_OK);
        int count = 0, size = 0;
        EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_EQ(count, c.formats);
    }
}

TEST(DeviceSets, RegisteringReplacesTheSetAndUnregisteringRemovesEveryDevice) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"two-cameras-one-mic"));
    ASSERT_TRUE(RegisterSet(L"camera-preview-capture"));
    EXPECT_EQ(NamesOf(DevicesIn(CLSID_VideoInputDeviceCategory)),
              std::vector<std::wstring>{L"Tolvi Camera Preview+Capture"});
    EXPECT_TRUE(DevicesIn(CLSID_AudioInputDeviceCategory).empty());

    ASSERT_EQ(UnregisterAllDevices(), S_OK);
    EXPECT_TRUE(DevicesIn(CLSID_VideoInputDeviceCategory).empty());
    EXPECT_TRUE(DevicesIn(CLSID_AudioInputDeviceCategory).empty());
    EXPECT_EQ(RegisteredSetName(), L"");
    EXPECT_EQ(filterkit::RegisteredServerPath(CLSID_TolviVirtualDevice), L"");
    EXPECT_EQ(UnregisterAllDevices(), S_OK) << "a second removal finds nothing and is no error";
}

TEST(DeviceSets, UnknownSetIsRefused) {
    ComScope com;
    EXPECT_EQ(RegisterFixtureSet(L"no-such-set", DllPathBesideModule()), E_INVALIDARG);
}

TEST(DeviceSets, LineFlagsAreKeptUnderTheDeviceKeyAfterTheFilterIsGone) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"mic-second-line-on"));
    const auto mics = DevicesIn(CLSID_AudioInputDeviceCategory);
    ASSERT_EQ(mics.size(), 1u);
    const std::wstring instance = InstanceFromDisplayName(mics[0].display_name);
    EXPECT_EQ(ReadLineEnabled(instance, L"Microphone"), false);
    EXPECT_EQ(ReadLineEnabled(instance, L"Line In"), true);
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(Bind(mics[0], filter), S_OK);
        auto pins = PinsOf(filter.Get());
        ASSERT_EQ(pins.size(), 4u);
        auto microphone = Query<IAMAudioInputMixer>(pins[1].Get(), IID_IAMAudioInputMixer);
        auto lineIn = Query<IAMAudioInputMixer>(pins[2].Get(), IID_IAMAudioInputMixer);
        ASSERT_TRUE(microphone && lineIn);
        EXPECT_EQ(microphone->put_Enable(TRUE), S_OK);
        EXPECT_EQ(lineIn->put_Enable(FALSE), S_OK);
    }
    EXPECT_EQ(ReadLineEnabled(instance, L"Microphone"), true);
    EXPECT_EQ(ReadLineEnabled(instance, L"Line In"), false);
    EXPECT_EQ(ReadLineEnabled(instance, L"CD Player"), false);

    // A device bound again starts from what was switched.
    ComPtr<IBaseFilter> again;
    ASSERT_EQ(Bind(mics[0], again), S_OK);
    auto mixer = Query<IAMAudioInputMixer>(PinsOf(again.Get())[1].Get(), IID_IAMAudioInputMixer);
    BOOL enabled = FALSE;
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->get_Enable(&enabled), S_OK);
    EXPECT_TRUE(enabled);

    // Registering the set again starts from its table.
    again.Reset();
    mixer.Reset();
    ASSERT_TRUE(RegisterSet(L"mic-second-line-on"));
    EXPECT_EQ(ReadLineEnabled(instance, L"Microphone"), false);
}

// A 64-bit and a 32-bit build register their devices in their own registry views; the state
// each keeps under HKCU must survive the other's registering and removal.
TEST(DeviceSets, EachRegistryViewKeepsItsOwnDeviceState) {
    ComScope com;
    const std::wstring otherView =
        std::wstring(kStateRoot) + L"\\" + (std::wstring(RegistryViewName()) == L"64-bit" ? L"32-bit" : L"64-bit");
    const std::wstring otherLines = otherView + L"\\" + InstanceName(1) + L"\\Lines";
    const DWORD on = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, otherLines.c_str(), L"Microphone", REG_DWORD, &on, sizeof(on)),
              ERROR_SUCCESS);
    ASSERT_TRUE(RegisterSet(L"mic-all-lines-off"));
    EXPECT_EQ(ReadLineEnabled(InstanceName(1), L"Microphone"), false);
    ASSERT_EQ(UnregisterAllDevices(), S_OK);
    EXPECT_EQ(ReadLineEnabled(InstanceName(1), L"Microphone"), std::nullopt);
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, otherLines.c_str(), L"Microphone", RRF_RT_REG_DWORD, nullptr, &value, &bytes),
        ERROR_SUCCESS)
        << "the other view's state was wiped";
    EXPECT_EQ(value, 1u);
    RegDeleteTreeW(HKEY_CURRENT_USER, otherView.c_str());
}

TEST(DeviceSets, EnsureDefaultRegistersTheDefaultSetWhenNoOtherCameraIsListed) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"none"));
    EXPECT_EQ(EnsureDefaultSet(DllPathBesideModule()), S_OK);
    EXPECT_EQ(RegisteredSetName(), L"default");
    EXPECT_EQ(NamesOf(DevicesIn(CLSID_VideoInputDeviceCategory)), std::vector<std::wstring>{L"Tolvi Virtual Camera"});
    EXPECT_EQ(NamesOf(DevicesIn(CLSID_AudioInputDeviceCategory)),
              std::vector<std::wstring>{L"Tolvi Virtual Microphone"});
}

TEST(DeviceSets, EnsureDefaultLeavesAMachineWithItsOwnCameraAlone) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"none"));
    // A camera of the machine's own: any other class in the video input category.
    const CLSID foreign = {0x2f1e0b5d, 0x6a4c, 0x4e8b, {0x9d, 0x21, 0x5c, 0x3b, 0x7e, 0x10, 0xa4, 0x66}};
    const std::wstring instance = L"Foreign Test Camera";
    ASSERT_EQ(filterkit::RegisterFilter(foreign, L"Foreign Camera", MERIT_DO_NOT_USE, &CLSID_VideoInputDeviceCategory,
                                        &instance),
              S_OK);
    EXPECT_EQ(EnsureDefaultSet(DllPathBesideModule()), S_FALSE);
    EXPECT_EQ(RegisteredSetName(), L"none");
    EXPECT_EQ(NamesOf(DevicesIn(CLSID_VideoInputDeviceCategory)), std::vector<std::wstring>{L"Foreign Camera"});
    EXPECT_EQ(filterkit::UnregisterFilter(foreign, &CLSID_VideoInputDeviceCategory, &instance), S_OK);
}

}  // namespace
