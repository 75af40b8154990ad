// What the devices deliver: the format SetFormat chose, frames and sound buffers with exact
// time stamps, frame numbers in order, the tone, and state changes done repeatedly without
// leaking threads or references.
#include <gtest/gtest.h>

#include <dshow.h>
#include <amvideo.h>
#include <mmreg.h>
#include <tlhelp32.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "devices_test_util.h"
#include "filterkit/formats.h"
#include "sample_sink.h"
#include "time_factor.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"
#include "tolvi_devices/test_picture.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

size_t ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// A device's output pin connected straight to a recording sink in a fresh graph.
struct SinkGraph {
    Graph graph;
    ComPtr<IBaseFilter> device;
    ComPtr<SampleSink> sink;
    ComPtr<IPin> output;

    SinkGraph(ComPtr<IBaseFilter> filter, const GUID& major) : device(std::move(filter)) {
        sink = SampleSink::Make(major);
        output = FirstPin(device.Get(), PINDIR_OUTPUT);
    }
    HRESULT Connect(const AM_MEDIA_TYPE* mt = nullptr) {
        HRESULT hr = graph.builder->AddFilter(device.Get(), L"Device");
        if (SUCCEEDED(hr)) hr = graph.builder->AddFilter(sink.Get(), L"Sink");
        if (SUCCEEDED(hr))
            hr = graph.builder->ConnectDirect(output.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), mt);
        return hr;
    }
    void RunFor(DWORD ms) {
        graph.control->Run();
        PumpFor(ms);
    }
    // Runs until the sink holds `buffers` samples and `bytes` bytes of sound, or a limit that
    // follows the machine's load has passed; whether it got them. The graph is left running.
    bool RunUntilDelivered(size_t buffers, size_t bytes, DWORD limitMs) {
        graph.control->Run();
        return PumpUntil([&] { return sink->Samples().size() >= buffers && sink->AudioBytes().size() >= bytes; },
                         ScaledLimit(limitMs));
    }
};

// Frames numbered by time: each frame's number says its place, its stamps are number/30 s to
// (number + 1)/30 s, and the numbers only grow. A stall of the machine shows as a gap, which is
// allowed: how fast frames come is a benchmark's figure, not a test's.
void ExpectFramesStampedByTheirNumbers(const std::vector<ReceivedSample>& samples, size_t atLeast) {
    ASSERT_GE(samples.size(), atLeast);
    std::optional<std::uint32_t> previous;
    for (size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(samples[n].has_time);
        ASSERT_TRUE(samples[n].frame_number.has_value()) << "frame number unreadable";
        const std::uint32_t number = *samples[n].frame_number;
        if (previous) {
            ASSERT_GT(number, *previous);
        }
        previous = number;
        EXPECT_EQ(samples[n].start, static_cast<REFERENCE_TIME>(number) * 10000000 / 30);
        EXPECT_EQ(samples[n].stop, static_cast<REFERENCE_TIME>(number + 1) * 10000000 / 30);
    }
}

// Frame n must carry number n and start at n/30 s exactly.
void ExpectFramesInOrder(const std::vector<ReceivedSample>& samples, size_t atLeast) {
    ASSERT_GE(samples.size(), atLeast);
    for (size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(samples[n].has_time);
        EXPECT_EQ(samples[n].start, static_cast<REFERENCE_TIME>(n) * 10000000 / 30);
        EXPECT_EQ(samples[n].stop, static_cast<REFERENCE_TIME>(n + 1) * 10000000 / 30);
        ASSERT_TRUE(samples[n].frame_number.has_value()) << "frame number unreadable";
        ASSERT_EQ(*samples[n].frame_number, n);
    }
}

TEST(Streaming, SetFormatChangesWhatTheCameraDelivers) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const auto formats = VideoFormats(FormatList::CameraLarge);  // the default camera's
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE("format " + std::to_string(i));
        SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
        ASSERT_TRUE(g.device && g.output);
        auto config = Query<IAMStreamConfig>(g.output.Get(), IID_IAMStreamConfig);
        AM_MEDIA_TYPE* mt = nullptr;
        BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
        ASSERT_EQ(config->GetStreamCaps(static_cast<int>(i), &mt, caps), S_OK);
        ASSERT_EQ(config->SetFormat(mt), S_OK);
        filterkit::DeleteMediaType(mt);
        ASSERT_EQ(g.Connect(), S_OK);

        const auto connected = g.sink->Connected();
        const auto* vih = connected.FormatAs<VIDEOINFOHEADER>();
        ASSERT_TRUE(vih);
        EXPECT_EQ(connected->subtype, formats[i].subtype);
        EXPECT_EQ(vih->bmiHeader.biWidth, formats[i].width);
        EXPECT_EQ(vih->bmiHeader.biHeight, formats[i].height);
        ASSERT_EQ(config->GetFormat(&mt), S_OK);
        EXPECT_TRUE(connected.SameAs(*mt)) << "GetFormat gives the connected format";
        filterkit::DeleteMediaType(mt);

        // Ten frames, however long the sink takes to read a 1920 x 1080 picture's number.
        EXPECT_TRUE(g.RunUntilDelivered(10, 0, 8000));
        g.graph.control->Stop();
        const auto samples = g.sink->Samples();
        ExpectFramesStampedByTheirNumbers(samples, 10);
        const bool compressed = formats[i].subtype == MEDIASUBTYPE_MJPG;
        EXPECT_EQ(connected->bFixedSizeSamples, compressed ? FALSE : TRUE);
        for (const auto& s : samples) {
            // A JPEG is as long as it is, never longer than the type's largest.
            if (compressed)
                EXPECT_LE(s.length, static_cast<long>(vih->bmiHeader.biSizeImage));
            else
                EXPECT_EQ(s.length, static_cast<long>(vih->bmiHeader.biSizeImage));
            EXPECT_TRUE(s.delivered_in_mta) << "the streaming thread is not in the multithreaded apartment";
        }
    }
}

TEST(Streaming, SetFormatOnAConnectedPinReconnectsWithThatFormat) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
    ASSERT_TRUE(g.device);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.sink->Connected().FormatAs<VIDEOINFOHEADER>());
    EXPECT_EQ(g.sink->Connected().FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth, 640);
    auto config = Query<IAMStreamConfig>(g.output.Get(), IID_IAMStreamConfig);
    auto small = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 10000000 / 30);
    // The peer asks the camera from another thread while it decides, as a graph reconnecting on
    // its own thread does: the camera must not hold its lock meanwhile.
    g.sink->ProbeUpstreamOnQueryAccept();
    ASSERT_EQ(config->SetFormat(&small.Get()), S_OK);
    EXPECT_EQ(g.sink->UpstreamAnsweredInTime(), std::optional<bool>(true));
    AM_MEDIA_TYPE* reported = nullptr;
    ASSERT_EQ(config->GetFormat(&reported), S_OK);
    EXPECT_TRUE(small.SameAs(*reported)) << "GetFormat reports the chosen format";
    filterkit::DeleteMediaType(reported);
    const auto connected = g.sink->Connected();
    ASSERT_TRUE(connected.FormatAs<VIDEOINFOHEADER>());
    EXPECT_EQ(connected.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth, 320);
    g.RunFor(500);
    g.graph.control->Stop();
    const auto samples = g.sink->Samples();
    ExpectFramesInOrder(samples, 5);
    for (const auto& s : samples) EXPECT_EQ(s.length, 320 * 240 * 3);
}

TEST(Streaming, SetFormatRefusesFormatsTheCameraLacks) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    auto camera = BindNth(CLSID_VideoInputDeviceCategory, 0);
    ASSERT_TRUE(camera);
    auto config = Query<IAMStreamConfig>(FirstPin(camera.Get(), PINDIR_OUTPUT).Get(), IID_IAMStreamConfig);
    auto odd = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 800, 600, 24, 10000000 / 30);
    EXPECT_EQ(config->SetFormat(&odd.Get()), VFW_E_INVALIDMEDIATYPE);
    auto otherRate = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, 10000000 / 15);
    EXPECT_EQ(config->SetFormat(&otherRate.Get()), VFW_E_INVALIDMEDIATYPE);
}

// A connected audio format the helpers below can compute with: a block and a rate, neither 0.
::testing::AssertionResult UsableWave(const WAVEFORMATEX* wfx) {
    if (!wfx) return ::testing::AssertionFailure() << "no WAVEFORMATEX";
    if (wfx->nBlockAlign == 0) return ::testing::AssertionFailure() << "nBlockAlign is 0";
    if (wfx->nSamplesPerSec == 0) return ::testing::AssertionFailure() << "nSamplesPerSec is 0";
    return ::testing::AssertionSuccess();
}

// How long n buffers of `bytes` bytes take to fill, in ms (timed by the samples they hold).
DWORD BuffersMs(size_t n, long bytes, const WAVEFORMATEX& wfx) {
    return static_cast<DWORD>(n * static_cast<std::uint64_t>(bytes) / wfx.nBlockAlign * 1000 / wfx.nSamplesPerSec);
}

// Buffers hold half a second in whole blocks and an even number of bytes (5512 samples at
// 11025 Hz 8-bit mono); buffer n starts at the time of its first sample, rounded down to 100 ns.
long BufferBytes(const WAVEFORMATEX& wfx) {
    const long unit = wfx.nBlockAlign % 2 == 0 ? wfx.nBlockAlign : 2L * wfx.nBlockAlign;
    return static_cast<long>(wfx.nAvgBytesPerSec / 2) / unit * unit;
}

REFERENCE_TIME BufferStart(size_t n, const WAVEFORMATEX& wfx) {
    const std::uint64_t perBuffer = static_cast<std::uint64_t>(BufferBytes(wfx)) / wfx.nBlockAlign;
    return static_cast<REFERENCE_TIME>(n * perBuffer * 10000000 / wfx.nSamplesPerSec);
}

double ToneFrequency(const std::vector<BYTE>& bytes, const WAVEFORMATEX& wfx) {
    const size_t frames = bytes.size() / wfx.nBlockAlign;
    auto sample = [&](size_t i) {
        const BYTE* p = bytes.data() + i * wfx.nBlockAlign;
        return wfx.wBitsPerSample == 8 ? static_cast<int>(p[0]) - 128
                                       : static_cast<int>(static_cast<short>(p[0] | (p[1] << 8)));
    };
    size_t rising = 0;
    for (size_t i = 1; i < frames; ++i) rising += sample(i - 1) < 0 && sample(i) >= 0;
    return frames ? static_cast<double>(rising) * wfx.nSamplesPerSec / frames : 0.0;
}

TEST(Streaming, MicrophoneDeliversTheToneInEachFormatWithExactTimes) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const auto formats = AudioFormats(FormatList::Microphone);
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE("format " + std::to_string(i));
        SinkGraph g(BindNth(CLSID_AudioInputDeviceCategory, 0), MEDIATYPE_Audio);
        ASSERT_TRUE(g.device && g.output);
        auto config = Query<IAMStreamConfig>(g.output.Get(), IID_IAMStreamConfig);
        auto wanted =
            filterkit::MakePcmAudioType(formats[i].samples_per_sec, formats[i].bits_per_sample, formats[i].channels);
        ASSERT_EQ(config->SetFormat(&wanted.Get()), S_OK);
        ASSERT_EQ(g.Connect(), S_OK);
        const auto connected = g.sink->Connected();
        const auto* wfx = connected.FormatAs<WAVEFORMATEX>();
        ASSERT_TRUE(UsableWave(wfx));
        EXPECT_EQ(wfx->nSamplesPerSec, formats[i].samples_per_sec);
        EXPECT_EQ(wfx->nChannels, formats[i].channels);
        EXPECT_EQ(wfx->wBitsPerSample, formats[i].bits_per_sample);

        g.RunFor(1600);
        g.graph.control->Stop();
        const auto samples = g.sink->Samples();
        ASSERT_GE(samples.size(), 2u);
        const long bufferBytes = BufferBytes(*wfx);
        for (size_t n = 0; n < samples.size(); ++n) {
            SCOPED_TRACE("buffer " + std::to_string(n));
            ASSERT_TRUE(samples[n].has_time);
            EXPECT_EQ(samples[n].start, BufferStart(n, *wfx));
            EXPECT_EQ(samples[n].stop, BufferStart(n + 1, *wfx));
            EXPECT_EQ(samples[n].length, bufferBytes);
        }
        EXPECT_NEAR(ToneFrequency(g.sink->AudioBytes(), *wfx), kToneFrequency, kToneFrequency * 0.01);
        for (const auto& s : samples) EXPECT_TRUE(s.delivered_in_mta);
    }
}

std::vector<filterkit::MediaType> OfferedTypes(IPin* pin) {
    std::vector<filterkit::MediaType> types;
    for (AM_MEDIA_TYPE* mt : MediaTypesOf(pin)) {
        types.emplace_back(*mt);
        filterkit::DeleteMediaType(mt);
    }
    return types;
}

// The buffers Windows' audio capture filter agrees on, case by case: four of half a second by
// the format's nAvgBytesPerSec (also where that figure disagrees with the rest of the block),
// unless IAMBufferNegotiation asks otherwise; in whole blocks and an even number of bytes.
TEST(Streaming, MicrophoneSizesItsBuffersAsWindowsAudioCaptureDoes) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    struct ConnectCase {
        const char* name;
        AudioFormat format;
        DWORD avg_bytes_per_sec;  // 0: as the rest of the block says
        ALLOCATOR_PROPERTIES suggestion;
        ALLOCATOR_PROPERTIES expected;
    };
    const ConnectCase connects[] = {
        {"32000 Hz 16-bit mono", {32000, 16, 1}, 0, {-1, -1, -1, -1}, {4, 32000, 1, 0}},
        {"127 bytes a second at 32000 Hz 8-bit mono", {32000, 8, 1}, 127, {-1, -1, -1, -1}, {4, 62, 1, 0}},
        {"suggested 2 x 3200 bytes aligned to 32", {32000, 16, 1}, 0, {2, 3200, 32, 0}, {2, 3200, 32, 0}},
        {"suggested 32001 bytes at 8-bit mono", {32000, 8, 1}, 0, {-1, 32001, 0, 0}, {4, 32000, 1, 0}},
    };
    for (const auto& c : connects) {
        SCOPED_TRACE(c.name);
        SinkGraph g(BindNth(CLSID_AudioInputDeviceCategory, 0), MEDIATYPE_Audio);
        ASSERT_TRUE(g.device && g.output);
        auto type = filterkit::MakePcmAudioType(c.format.samples_per_sec, c.format.bits_per_sample, c.format.channels);
        AM_MEDIA_TYPE mt = type.Get();
        WAVEFORMATEX wfx = *reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
        mt.pbFormat = reinterpret_cast<BYTE*>(&wfx);
        mt.cbFormat = sizeof(wfx);
        if (c.avg_bytes_per_sec) wfx.nAvgBytesPerSec = c.avg_bytes_per_sec;
        auto negotiation = Query<IAMBufferNegotiation>(g.output.Get(), IID_IAMBufferNegotiation);
        if (c.suggestion.cbBuffer > 0) {
            ASSERT_EQ(negotiation->SuggestAllocatorProperties(&c.suggestion), S_OK);
        }
        ASSERT_EQ(g.Connect(&mt), S_OK);
        ALLOCATOR_PROPERTIES agreed{};
        ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
        EXPECT_EQ(agreed.cBuffers, c.expected.cBuffers);
        EXPECT_EQ(agreed.cbBuffer, c.expected.cbBuffer);
        EXPECT_EQ(agreed.cbAlign, c.expected.cbAlign);
        EXPECT_EQ(agreed.cbPrefix, c.expected.cbPrefix);
        // Buffers that fill the size agreed, timed by the samples they hold: two of them take
        // as long as their samples last (two seconds for 32000 bytes of 8-bit mono at 32000 Hz).
        ASSERT_TRUE(UsableWave(&wfx));
        ASSERT_TRUE(g.RunUntilDelivered(2, 0, BuffersMs(2, c.expected.cbBuffer, wfx) + 3000))
            << "two buffers delivered";
        g.graph.control->Stop();
        const auto samples = g.sink->Samples();
        ASSERT_GE(samples.size(), 2u);
        EXPECT_EQ(samples[0].length, c.expected.cbBuffer);
        const long perBuffer = c.expected.cbBuffer / wfx.nBlockAlign;
        EXPECT_EQ(samples[1].start, static_cast<REFERENCE_TIME>(perBuffer) * 10000000 / wfx.nSamplesPerSec);
    }
}

// Any PCM format that Windows' audio capture takes (1-2 channels, 8 or 16 bits, any rate from
// 8000 to 48000 Hz, wider than its stream caps say) can be set; after SetFormat the pin still
// offers its whole list, the chosen format first.
TEST(Streaming, MicrophoneTakesAnyPcmFormatInsideItsRange) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    struct Case {
        AudioFormat format;
        bool accepted;
    };
    const Case cases[] = {
        {{33075, 8, 2}, true},   {{11025, 16, 1}, true},  {{44100, 8, 1}, true},   {{22050, 16, 2}, true},
        {{32000, 16, 1}, true},  {{48000, 16, 2}, true},  {{8000, 8, 1}, true},    {{30000, 16, 1}, true},
        {{7999, 16, 1}, false},  {{48001, 16, 2}, false}, {{22050, 24, 2}, false}, {{22050, 12, 1}, false},
        {{22050, 16, 3}, false}, {{22050, 16, 0}, false},
    };
    const auto listed = AudioFormats(FormatList::Microphone);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.samples_per_sec) + " Hz " + std::to_string(c.format.bits_per_sample) +
                     " bits " + std::to_string(c.format.channels) + " channels");
        SinkGraph g(BindNth(CLSID_AudioInputDeviceCategory, 0), MEDIATYPE_Audio);
        ASSERT_TRUE(g.device && g.output);
        auto config = Query<IAMStreamConfig>(g.output.Get(), IID_IAMStreamConfig);
        auto wanted =
            filterkit::MakePcmAudioType(c.format.samples_per_sec, c.format.bits_per_sample, c.format.channels);
        EXPECT_EQ(g.output->QueryAccept(&wanted.Get()), c.accepted ? S_OK : S_FALSE);
        EXPECT_EQ(config->SetFormat(&wanted.Get()), c.accepted ? S_OK : VFW_E_INVALIDMEDIATYPE);
        if (!c.accepted) continue;

        const auto offered = OfferedTypes(g.output.Get());
        ASSERT_FALSE(offered.empty());
        EXPECT_TRUE(offered[0].SameAs(wanted.Get())) << "the chosen format comes first";
        for (const auto& format : listed) {
            const auto type =
                filterkit::MakePcmAudioType(format.samples_per_sec, format.bits_per_sample, format.channels);
            EXPECT_EQ(
                std::count_if(offered.begin(), offered.end(), [&](const auto& t) { return t.SameAs(type.Get()); }), 1)
                << format.samples_per_sec << " Hz is offered once";
        }

        ASSERT_EQ(g.Connect(), S_OK);
        const auto connected = g.sink->Connected();
        ASSERT_TRUE(connected.SameAs(wanted.Get()));
        g.RunFor(800);
        g.graph.control->Stop();
        const auto* wfx = connected.FormatAs<WAVEFORMATEX>();
        ASSERT_TRUE(UsableWave(wfx));
        const auto samples = g.sink->Samples();
        ASSERT_GE(samples.size(), 1u);
        EXPECT_EQ(samples[0].start, 0);
        EXPECT_EQ(samples[0].stop, BufferStart(1, *wfx));
        EXPECT_EQ(samples[0].length, BufferBytes(*wfx));
        EXPECT_NEAR(ToneFrequency(g.sink->AudioBytes(), *wfx), kToneFrequency, kToneFrequency * 0.01);
    }
}

// The stream caps as Windows' audio capture filter gives them: for every format of the default
// microphone the filter's ranges (1-2 channels, 8-16 bits, 11025-44100 Hz in steps of 11025),
// narrower than what it takes; the 48 kHz card of the second pin keeps its own range.
TEST(Streaming, MicrophoneStreamCapsGiveTheAudioCaptureFiltersRanges) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"mic-two-outputs"));
    auto mic = BindNth(CLSID_AudioInputDeviceCategory, 0);
    ASSERT_TRUE(mic);
    const auto pins = PinsOf(mic.Get());
    struct Case {
        const char* name;
        FormatList formats;
        AUDIO_STREAM_CONFIG_CAPS expected;
    };
    const Case cases[] = {
        {"the default microphone", FormatList::Microphone, {MEDIATYPE_Audio, 1, 2, 1, 8, 16, 8, 11025, 44100, 11025}},
        {"a 48 kHz card", FormatList::MicrophoneAlternate, {MEDIATYPE_Audio, 1, 2, 1, 8, 16, 8, 8000, 48000, 1}},
    };
    ASSERT_GE(pins.size(), std::size(cases));
    for (size_t p = 0; p < std::size(cases); ++p) {
        const Case& c = cases[p];
        SCOPED_TRACE(c.name);
        auto config = Query<IAMStreamConfig>(pins[p].Get(), IID_IAMStreamConfig);
        ASSERT_TRUE(config);
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        ASSERT_EQ(size, static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)));
        ASSERT_EQ(static_cast<size_t>(count), AudioFormats(c.formats).size());
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            AUDIO_STREAM_CONFIG_CAPS caps{};
            ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
            filterkit::DeleteMediaType(mt);
            EXPECT_EQ(caps.guid, c.expected.guid);
            EXPECT_EQ(caps.MinimumChannels, c.expected.MinimumChannels);
            EXPECT_EQ(caps.MaximumChannels, c.expected.MaximumChannels);
            EXPECT_EQ(caps.ChannelsGranularity, c.expected.ChannelsGranularity);
            EXPECT_EQ(caps.MinimumBitsPerSample, c.expected.MinimumBitsPerSample);
            EXPECT_EQ(caps.MaximumBitsPerSample, c.expected.MaximumBitsPerSample);
            EXPECT_EQ(caps.BitsPerSampleGranularity, c.expected.BitsPerSampleGranularity);
            EXPECT_EQ(caps.MinimumSampleFrequency, c.expected.MinimumSampleFrequency);
            EXPECT_EQ(caps.MaximumSampleFrequency, c.expected.MaximumSampleFrequency);
            EXPECT_EQ(caps.SampleFrequencyGranularity, c.expected.SampleFrequencyGranularity);
        }
    }
}

// After SetFormat the chosen format is the first of both the stream caps and the media types,
// the rest of the list after it, the two lists alike item by item, as with Windows' audio
// capture filter; SetFormat(NULL) is refused, the choice kept.
TEST(Streaming, MicrophoneStreamCapsAndMediaTypesAgreeAfterSetFormat) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const auto listed = AudioFormats(FormatList::Microphone);
    struct Case {
        const char* name;
        AudioFormat chosen;
        size_t expected_count;
    };
    const Case cases[] = {
        {"a listed format", listed[1], listed.size()},
        {"a format the list lacks", {32000, 16, 1}, listed.size() + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mic = BindNth(CLSID_AudioInputDeviceCategory, 0);
        ASSERT_TRUE(mic);
        auto output = FirstPin(mic.Get(), PINDIR_OUTPUT);
        auto config = Query<IAMStreamConfig>(output.Get(), IID_IAMStreamConfig);
        ASSERT_TRUE(config);
        auto chosen =
            filterkit::MakePcmAudioType(c.chosen.samples_per_sec, c.chosen.bits_per_sample, c.chosen.channels);
        ASSERT_EQ(config->SetFormat(&chosen.Get()), S_OK);
        EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);

        const auto offered = OfferedTypes(output.Get());
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_EQ(static_cast<size_t>(count), c.expected_count);
        ASSERT_EQ(offered.size(), c.expected_count);
        ASSERT_FALSE(offered.empty());
        EXPECT_TRUE(offered[0].SameAs(chosen.Get())) << "the chosen format is the first media type";
        for (int i = 0; i < count && static_cast<size_t>(i) < offered.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            AM_MEDIA_TYPE* mt = nullptr;
            AUDIO_STREAM_CONFIG_CAPS caps{};
            ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
            EXPECT_TRUE(offered[static_cast<size_t>(i)].SameAs(*mt)) << "the stream caps and the media types differ";
            filterkit::DeleteMediaType(mt);
        }
        AM_MEDIA_TYPE* current = nullptr;
        ASSERT_EQ(config->GetFormat(&current), S_OK);
        EXPECT_TRUE(chosen.SameAs(*current)) << "SetFormat(NULL) dropped the choice";
        filterkit::DeleteMediaType(current);
    }
}

// The microphone judges a PCM format by its WAVEFORMATEX, as Windows' audio capture does: an
// odd subtype or sample size on the media type does not matter, nor a byte rate that
// disagrees with the rest (the buffers are sized from it); a block align that does not add up,
// another format tag or major type do. What it offers stays its list. A connection made with
// such a type delivers sound in the format block's format.
TEST(Streaming, MicrophoneJudgesAPcmFormatByItsFormatBlock) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    struct Case {
        const char* name;
        void (*change)(AM_MEDIA_TYPE& mt, WAVEFORMATEX& wfx);
        bool accepted;
    };
    const Case cases[] = {
        {"as listed", [](AM_MEDIA_TYPE&, WAVEFORMATEX&) {}, true},
        {"null subtype", [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) { mt.subtype = GUID_NULL; }, true},
        {"WAVE subtype", [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) { mt.subtype = MEDIASUBTYPE_WAVE; }, true},
        {"odd sample size",
         [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) {
             mt.lSampleSize = 1;
             mt.bFixedSizeSamples = FALSE;
         },
         true},
        {"block align that does not add up", [](AM_MEDIA_TYPE&, WAVEFORMATEX& wfx) { wfx.nBlockAlign = 4; }, false},
        {"bytes per second that do not add up", [](AM_MEDIA_TYPE&, WAVEFORMATEX& wfx) { wfx.nAvgBytesPerSec = 44100; },
         true},
        {"another subtype, sample size and byte rate",
         [](AM_MEDIA_TYPE& mt, WAVEFORMATEX& wfx) {
             mt.subtype = MEDIASUBTYPE_RGB8;
             mt.bFixedSizeSamples = FALSE;
             mt.bTemporalCompression = TRUE;
             mt.lSampleSize = 123;
             wfx.nAvgBytesPerSec = 123;
         },
         true},
        {"another format tag", [](AM_MEDIA_TYPE&, WAVEFORMATEX& wfx) { wfx.wFormatTag = 0xdead; }, false},
        {"stream", [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) { mt.majortype = MEDIATYPE_Stream; }, false},
        {"no format block type", [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) { mt.formattype = FORMAT_None; }, false},
        {"not PCM", [](AM_MEDIA_TYPE&, WAVEFORMATEX& wfx) { wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }, false},
        {"video", [](AM_MEDIA_TYPE& mt, WAVEFORMATEX&) { mt.majortype = MEDIATYPE_Video; }, false},
    };
    const auto listed = AudioFormats(FormatList::Microphone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SinkGraph g(BindNth(CLSID_AudioInputDeviceCategory, 0), MEDIATYPE_Audio);
        ASSERT_TRUE(g.device && g.output);
        auto wanted = filterkit::MakePcmAudioType(32000, 16, 1);
        AM_MEDIA_TYPE& mt = wanted.Get();
        c.change(mt, *reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat));
        EXPECT_EQ(g.output->QueryAccept(&mt), c.accepted ? S_OK : S_FALSE);

        const auto offered = OfferedTypes(g.output.Get());
        ASSERT_EQ(offered.size(), listed.size()) << "the list it offers stays as it is";
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_TRUE(offered[i].SameAs(
                filterkit::MakePcmAudioType(listed[i].samples_per_sec, listed[i].bits_per_sample, listed[i].channels)
                    .Get()));
        if (!c.accepted) continue;

        ASSERT_EQ(g.graph.builder->AddFilter(g.device.Get(), L"Device"), S_OK);
        ASSERT_EQ(g.graph.builder->AddFilter(g.sink.Get(), L"Sink"), S_OK);
        ASSERT_EQ(g.graph.builder->ConnectDirect(g.output.Get(), FirstPin(g.sink.Get(), PINDIR_INPUT).Get(), &mt),
                  S_OK);
        // The connected type is kept: its format block lives as long as it does.
        const auto connected = g.sink->Connected();
        const auto* wfx = connected.FormatAs<WAVEFORMATEX>();
        ASSERT_TRUE(UsableWave(wfx));
        // One buffer at least, and half a second of sound to measure the tone by.
        const size_t halfSecond = static_cast<size_t>(wfx->nSamplesPerSec) * wfx->nBlockAlign / 2;
        ASSERT_TRUE(g.RunUntilDelivered(1, halfSecond, 4000)) << "half a second of sound delivered";
        g.graph.control->Stop();
        EXPECT_EQ(wfx->nSamplesPerSec, 32000u);
        EXPECT_EQ(wfx->nChannels, 1);
        const auto samples = g.sink->Samples();
        ASSERT_GE(samples.size(), 1u);
        EXPECT_EQ(samples[0].stop, BufferStart(1, *wfx)) << "timed by the samples, not by nAvgBytesPerSec";
        EXPECT_EQ(samples[0].length, BufferBytes(*wfx)) << "half a second by the block's nAvgBytesPerSec";
        EXPECT_NEAR(ToneFrequency(g.sink->AudioBytes(), *wfx), kToneFrequency, kToneFrequency * 0.01);
    }
}

// IAMBufferNegotiation on both kinds of pin: a suggestion before connecting is honoured (a
// microphone's buffer size is its latency), refused once connected; the properties agreed
// are reported once connected.
TEST(Streaming, BufferSuggestionsShapeTheAllocator) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    struct Case {
        const char* name;
        const CLSID* category;
        const GUID* major;
        ALLOCATOR_PROPERTIES suggestion;
        long expected_length;  // of each delivered sample; 0: not checked
        REFERENCE_TIME second_start;
    };
    // 44100 Hz 16-bit stereo: 50 ms are 2205 blocks of 4 bytes.
    const Case cases[] = {
        {"camera, six buffers",
         &CLSID_VideoInputDeviceCategory,
         &MEDIATYPE_Video,
         {6, -1, -1, -1},
         640 * 480 * 3,
         10000000 / 30},
        {"microphone, 50 ms buffers",
         &CLSID_AudioInputDeviceCategory,
         &MEDIATYPE_Audio,
         {-1, 8820, -1, -1},
         8820,
         500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SinkGraph g(BindNth(*c.category, 0), *c.major);
        ASSERT_TRUE(g.device && g.output);
        auto negotiation = Query<IAMBufferNegotiation>(g.output.Get(), IID_IAMBufferNegotiation);
        ASSERT_TRUE(negotiation);
        ALLOCATOR_PROPERTIES agreed{};
        EXPECT_EQ(negotiation->GetAllocatorProperties(&agreed), VFW_E_NOT_CONNECTED);
        ASSERT_EQ(negotiation->SuggestAllocatorProperties(&c.suggestion), S_OK);
        ASSERT_EQ(g.Connect(), S_OK);
        EXPECT_EQ(negotiation->SuggestAllocatorProperties(&c.suggestion), VFW_E_ALREADY_CONNECTED);
        ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
        if (c.suggestion.cBuffers > 0) {
            EXPECT_EQ(agreed.cBuffers, c.suggestion.cBuffers);
        }
        EXPECT_GE(agreed.cbBuffer, c.expected_length);
        g.RunFor(400);
        g.graph.control->Stop();
        const auto samples = g.sink->Samples();
        ASSERT_GE(samples.size(), 2u);
        EXPECT_EQ(samples[0].length, c.expected_length);
        EXPECT_EQ(samples[1].start, c.second_start);
    }
}

TEST(Streaming, StopPauseRunRepeatedlyRestartsCleanly) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
    ASSERT_TRUE(g.device);
    ASSERT_EQ(g.Connect(), S_OK);
    size_t baseline = 0;
    constexpr int kCycles = 4;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        g.sink->Clear();
        g.RunFor(400);
        ASSERT_TRUE(SUCCEEDED(g.graph.control->Pause()));
        FILTER_STATE state;
        EXPECT_EQ(g.device->GetState(0, &state), VFW_S_CANT_CUE);
        EXPECT_EQ(state, State_Paused);
        const size_t whilePaused = g.sink->Samples().size();
        PumpFor(300);
        EXPECT_LE(g.sink->Samples().size(), whilePaused + 1) << "frames delivered while paused";
        g.RunFor(400);
        ASSERT_TRUE(SUCCEEDED(g.graph.control->Stop()));
        EXPECT_EQ(g.device->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
        // Every run after a stop counts from frame 0; pausing continues the count.
        ExpectFramesInOrder(g.sink->Samples(), 15);
        // A streaming thread left behind by each stop would add one a cycle; Wine's own
        // worker threads may come and go by one.
        const size_t threads = ThreadsOfThisProcess();
        if (cycle == 0) baseline = threads;
        if (cycle == kCycles - 1) {
            EXPECT_LE(threads, baseline + 1) << "threads left behind by the stops";
        }
    }
    // Nothing but us holds the camera once the graph is gone.
    g.output.Reset();
    g.graph.control.Reset();
    g.graph.capture.Reset();
    g.graph.builder.Reset();
    g.sink.Reset();
    EXPECT_EQ(g.device.Detach()->Release(), 0u);
}

// A graph that stalls shows it: the camera numbers each frame by the time it stands for and
// keeps four in its queue, so of the frames whose time passed while downstream held the
// thread all but the last four are missing, in the numbers and the time stamps alike.
TEST(Streaming, AStallShowsAsAGapInTheFrameNumbers) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
    ASSERT_TRUE(g.device);
    ASSERT_EQ(g.Connect(), S_OK);
    g.RunFor(300);
    g.sink->HoldNextSample(80);  // shorter than the queue: delayed, nothing lost
    PumpFor(400);
    g.sink->HoldNextSample(600);  // 18 frames' time: 14 or so are lost
    PumpFor(900);
    ASSERT_TRUE(SUCCEEDED(g.graph.control->Stop()));
    const auto samples = g.sink->Samples();
    ASSERT_GE(samples.size(), 10u);
    size_t largestStep = 0, gaps = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        ASSERT_TRUE(samples[i].has_time && samples[i].frame_number.has_value());
        const std::uint32_t n = *samples[i].frame_number;
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(n) * 10000000 / 30) << "number and time disagree";
        if (i > 0) {
            ASSERT_GT(n, *samples[i - 1].frame_number);
            largestStep = std::max<size_t>(largestStep, n - *samples[i - 1].frame_number);
            gaps += n - *samples[i - 1].frame_number > 1;
        }
    }
    EXPECT_EQ(*samples.front().frame_number, 0u);
    EXPECT_GE(largestStep, 10u) << "a stall of 600 ms left no gap in the numbers";
    // The short hold loses nothing; a stall of the machine itself may leave gaps of its own.
    EXPECT_GE(gaps, 1u);
}

// Two processes streaming from the same camera at once (a benchmark's floor beside the
// program) each keep their own delivery record when one names its own in its environment: what
// this process's camera delivered is counted in the named record, the device's own left as it was.
TEST(Streaming, AProcessThatNamesItsDeliveryRecordKeepsItApart) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring camera = InstanceName(0);
    {  // the device's own record, from a first run
        SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.RunUntilDelivered(3, 0, 5000));
        ASSERT_TRUE(SUCCEEDED(g.graph.control->Stop()));
    }
    const auto own = ReadDelivered(camera, L"Capture");
    ASSERT_TRUE(own);

    ASSERT_TRUE(SetEnvironmentVariableW(kRecordNameVariable, L"beside"));
    SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
    ASSERT_EQ(g.Connect(), S_OK);
    const bool delivered = g.RunUntilDelivered(5, 0, 5000);
    g.graph.control->Stop();
    SetEnvironmentVariableW(kRecordNameVariable, nullptr);
    ASSERT_TRUE(delivered);

    const auto named = ReadDelivered(camera, L"Capture", L"beside");
    ASSERT_TRUE(named);
    const auto samples = g.sink->Samples();
    EXPECT_EQ(named->units, samples.size());
    EXPECT_EQ(named->first, *samples.front().frame_number);
    EXPECT_EQ(named->last, *samples.back().frame_number);
    const auto after = ReadDelivered(camera, L"Capture");
    ASSERT_TRUE(after);
    EXPECT_EQ(FormatDelivered(*after), FormatDelivered(*own)) << "the device's own record changed";
}

TEST(Streaming, EveryOutputPinOfAMicrophoneWithTwoDeliversItsOwnFormat) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"mic-two-outputs"));
    auto mic = BindNth(CLSID_AudioInputDeviceCategory, 0);
    ASSERT_TRUE(mic);
    auto pins = PinsOf(mic.Get());
    ASSERT_GE(pins.size(), 2u);
    const FormatList lists[] = {FormatList::Microphone, FormatList::MicrophoneAlternate};
    Graph graph;
    ASSERT_EQ(graph.builder->AddFilter(mic.Get(), L"Microphone"), S_OK);
    std::vector<ComPtr<SampleSink>> sinks;
    for (size_t i = 0; i < 2; ++i) {
        sinks.push_back(SampleSink::Make(MEDIATYPE_Audio));
        ASSERT_EQ(graph.builder->AddFilter(sinks[i].Get(), i ? L"Sink 2" : L"Sink 1"), S_OK);
        ASSERT_EQ(graph.builder->ConnectDirect(pins[i].Get(), FirstPin(sinks[i].Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        const auto connected = sinks[i]->Connected();
        const auto* wfx = connected.FormatAs<WAVEFORMATEX>();
        ASSERT_TRUE(wfx);
        EXPECT_EQ(wfx->nSamplesPerSec, AudioFormats(lists[i])[0].samples_per_sec);
    }
    graph.control->Run();
    // Two buffers of half a second on each pin.
    EXPECT_TRUE(PumpUntil(
        [&] { return std::all_of(sinks.begin(), sinks.end(), [](const auto& s) { return s->Samples().size() >= 2; }); },
        ScaledLimit(4000)));
    graph.control->Stop();
    for (auto& sink : sinks) EXPECT_GE(sink->Samples().size(), 2u);
}

}  // namespace

namespace {

// The camera's index-th format set, connected to a sink and run for ms; the samples.
std::vector<ReceivedSample> RecordFormat(int index, DWORD ms, std::vector<BYTE>* lastFrame = nullptr) {
    SinkGraph g(BindNth(CLSID_VideoInputDeviceCategory, 0), MEDIATYPE_Video);
    auto config = Query<IAMStreamConfig>(g.output.Get(), IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
    if (!config || config->GetStreamCaps(index, &mt, caps) != S_OK) return {};
    config->SetFormat(mt);
    filterkit::DeleteMediaType(mt);
    if (g.Connect() != S_OK) return {};
    // At least ms, and then until ten frames are in (a loaded machine gives fewer in that time).
    g.RunFor(ms);
    PumpUntil([&] { return g.sink->Samples().size() >= 10; }, ScaledLimit(5000));
    g.graph.control->Stop();
    if (lastFrame) *lastFrame = g.sink->LastVideoFrame();
    return g.sink->Samples();
}

double MeanLength(const std::vector<ReceivedSample>& samples) {
    double total = 0;
    for (const auto& s : samples) total += s.length;
    return samples.empty() ? 0 : total / static_cast<double>(samples.size());
}

}  // namespace

// The sensor set's picture keeps its numbers readable but is never the same twice, and its
// JPEGs are the size a real camera's are (some 30 KB at 640 x 480): far larger than the clean pattern's.
TEST(Streaming, TheSensorCamerasPictureHasDetailAndNoise) {
    ComScope com;
    constexpr int kRgb24 = 0, kMjpeg640 = 5;
    ASSERT_TRUE(RegisterSet(L"default"));
    const double clean = MeanLength(RecordFormat(kMjpeg640, 700));
    ASSERT_TRUE(RegisterSet(L"sensor"));
    const auto jpegs = RecordFormat(kMjpeg640, 700);
    ExpectFramesStampedByTheirNumbers(jpegs, 10);
    EXPECT_GT(MeanLength(jpegs), 2 * clean) << "clean " << clean << " bytes a frame";

    std::vector<BYTE> last;
    const auto raw = RecordFormat(kRgb24, 500, &last);
    ExpectFramesInOrder(raw, 5);
    // The last frame differs from the bare pattern of its number nearly everywhere.
    std::vector<BYTE> pattern(last.size());
    DrawTestPicture({640, 480, MEDIASUBTYPE_RGB24, 640 * 3}, *raw.back().frame_number, pattern.data());
    size_t changed = 0;
    for (size_t i = 0; i < last.size(); ++i) changed += pattern[i] != last[i];
    EXPECT_GT(changed, last.size() / 2) << "the picture is the bare pattern";
}

// An MJPG format's frames keep the camera's timing at 1280 x 720 too, where one frame takes
// the imaging component longer than a frame's time to encode: the camera encodes ahead, and
// each frame carries the stamps of its number.
TEST(Streaming, MjpegFramesKeepTheCamerasTimingAtTheLargestSize) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const auto samples = RecordFormat(6, 2000);
    ExpectFramesStampedByTheirNumbers(samples, 10);
}
