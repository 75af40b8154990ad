// The multiplexer and the file writer in a filter graph, created by their class identifiers
// only, fed by scripted sources; the files are read by the AVI checker.
#include "avi_expect.h"
#include "avi_output_folder.h"
#include "recording_graph.h"
#include "streamless_sink.h"

#include "filterkit/formats.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using filterkit::ComPtr;

namespace {

// A path of the test's own, its file from an earlier run removed (the writer writes over a
// file in place by default, and an older, longer one would keep its tail).
std::wstring OutputPath(const std::string& name, const wchar_t* extension = L".avi") {
    const std::wstring path =
        AviOutputFolder(L"tolvi-standins") + L"\\" + std::wstring(name.begin(), name.end()) + extension;
    DeleteFileW(path.c_str());
    return path;
}

std::uint64_t FileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::wstring> PinNames(IBaseFilter* filter) {
    std::vector<std::wstring> names;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        if (info.pFilter) info.pFilter->Release();
        names.push_back(info.achName);
        pin.Reset();
    }
    return names;
}

TEST(StandInFilters, MultiplexerKeepsOneFreeInputAndAnswersItsSettings) {
    RecordingGraph g(OutputPath("pins"));
    EXPECT_EQ(PinNames(g.mux.Get()), (std::vector<std::wstring>{L"AVI Out", L"Input 01"}));
    g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), {});
    EXPECT_EQ(PinNames(g.mux.Get()), (std::vector<std::wstring>{L"AVI Out", L"Input 01", L"Input 02"}));
    g.Add(filterkit::MakePcmAudioType(44100, 16, 2), {});
    EXPECT_EQ(PinNames(g.mux.Get()).size(), 4u);

    // Sound in any other format than PCM / WAVEFORMATEX is refused.
    ComPtr<IPin> free = FindPin(g.mux.Get(), L"Input 03");
    filterkit::MediaType text;
    text->majortype = MEDIATYPE_Text;
    EXPECT_NE(free->QueryAccept(&text.Get()), S_OK);

    ComPtr<IConfigInterleaving> interleaving;
    ASSERT_EQ(g.mux.As(&interleaving), S_OK);
    EXPECT_EQ(interleaving->put_Mode(INTERLEAVE_FULL), S_OK);
    InterleavingMode mode{};
    EXPECT_EQ(interleaving->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, INTERLEAVE_FULL);
    const REFERENCE_TIME interleave = 5'000'000, preroll = 1'000'000;
    EXPECT_EQ(interleaving->put_Interleaving(&interleave, &preroll), S_OK);
    REFERENCE_TIME gotInterleave = 0, gotPreroll = 0;
    EXPECT_EQ(interleaving->get_Interleaving(&gotInterleave, &gotPreroll), S_OK);
    EXPECT_EQ(gotInterleave, interleave);
    EXPECT_EQ(gotPreroll, preroll);

    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(g.mux.As(&config), S_OK);
    BOOL legacy = FALSE;
    EXPECT_EQ(config->GetOutputCompatibilityIndex(&legacy), S_OK);
    EXPECT_TRUE(legacy);
    EXPECT_EQ(config->SetMasterStream(1), S_OK);
    LONG master = 0;
    EXPECT_EQ(config->GetMasterStream(&master), S_OK);
    EXPECT_EQ(master, 1);
}

TEST(StandInFilters, FileWriterOffersStreamAndSamplesOnOnePin) {
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
    ComPtr<IPin> pin = FindPin(writer.Get(), L"in");
    ASSERT_TRUE(pin);
    ComPtr<IStream> stream;
    ComPtr<IMemInputPin> memInput;
    EXPECT_EQ(pin.As(&stream), S_OK);
    EXPECT_EQ(pin.As(&memInput), S_OK);

    ComPtr<IFileSinkFilter2> sink;
    ASSERT_EQ(writer.As(&sink), S_OK);
    const std::wstring path = OutputPath("name", L".bin");
    EXPECT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(sink->GetCurFile(&name, &mt), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), path);
    CoTaskMemFree(name);
    DWORD mode = 99;
    EXPECT_EQ(sink->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(sink->SetMode(AM_FILE_OVERWRITE), S_OK);
    EXPECT_EQ(sink->GetMode(&mode), S_OK);
    EXPECT_EQ(mode, DWORD(AM_FILE_OVERWRITE));

    filterkit::MediaType video = filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30);
    EXPECT_NE(pin->QueryAccept(&video.Get()), S_OK);
}

// The pin's IStream works on the open file: writes at the position, seeks from every
// origin, size, stat, commit; closed again once stopped.
TEST(StandInFilters, FileWriterStreamWritesWhileOpen) {
    const std::wstring path = OutputPath("stream", L".bin");
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
    ComPtr<IFileSinkFilter2> sink;
    writer.As(&sink);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    ASSERT_EQ(sink->SetMode(AM_FILE_OVERWRITE), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(FindPin(writer.Get(), L"in").As(&stream), S_OK);
    ULONG written = 0;
    EXPECT_TRUE(FAILED(stream->Write("x", 1, &written))) << "no file before Pause";

    ASSERT_EQ(writer->Pause(), S_OK);
    EXPECT_EQ(stream->Write("abcdef", 6, &written), S_OK);
    EXPECT_EQ(written, 6u);
    LARGE_INTEGER move{};
    ULARGE_INTEGER at{};
    move.QuadPart = 2;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 2u);
    EXPECT_EQ(stream->Write("XY", 2, &written), S_OK);
    move.QuadPart = -1;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 3u);
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(std::wstring(stat.pwcsName), path);
    CoTaskMemFree(stat.pwcsName);
    ULARGE_INTEGER size{};
    size.QuadPart = 5;
    EXPECT_EQ(stream->SetSize(size), S_OK);
    move.QuadPart = 0;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 5u);
    EXPECT_EQ(stream->Write("!", 1, &written), S_OK);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(writer->Stop(), S_OK);
    EXPECT_TRUE(FAILED(stream->Write("x", 1, &written))) << "the file is closed at Stop";

    std::ifstream in(path.c_str(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "abXYe!");
}

// Samples sent straight to the writer land at the offsets their start times give.
TEST(StandInFilters, FileWriterWritesSamplesAtTheirOffsets) {
    const std::wstring path = OutputPath("offsets", L".bin");
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
    graph->AddFilter(writer.Get(), L"File Writer");
    ComPtr<IFileSinkFilter2> sink;
    writer.As(&sink);
    sink->SetFileName(path.c_str(), nullptr);
    sink->SetMode(AM_FILE_OVERWRITE);
    filterkit::MediaType bytes;
    bytes->majortype = MEDIATYPE_Stream;
    bytes->subtype = MEDIASUBTYPE_NULL;
    auto text = [](const char* s) { return std::vector<std::uint8_t>(s, s + std::strlen(s)); };
    auto source = MakeScriptedSource(bytes, {{6, 11, text("world")}, {0, 6, text("hello ")}, {11, 12, text("!")}});
    ComPtr<IBaseFilter> sourceFilter;
    source.As(&sourceFilter);
    graph->AddFilter(sourceFilter.Get(), nullptr);
    ASSERT_EQ(graph->ConnectDirect(source->Output(), FindPin(writer.Get(), L"in").Get(), nullptr), S_OK);
    ComPtr<IMediaControl> control;
    graph.As(&control);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(WaitForSingleObject(source->Done(), 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(source->DeliveryResult(), S_OK);
    control->Stop();
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "hello world!");
}

// Picture and sound recorded and stopped: both streams are in the file, whole.
TEST(StandInFilters, RecordsPictureAndSound) {
    const std::wstring path = OutputPath("graph_video_sound");
    {
        RecordingGraph g(path);
        g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(60, 32 * 24 * 3));
        g.Add(filterkit::MakePcmAudioType(44100, 16, 2), SoundBuffers(20, 4410 * 4, 1'000'000));
        g.Record();
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(g.mux.As(&seeking), S_OK);
        LONGLONG position = 0;
        EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
        EXPECT_EQ(position, 20'000'000);
        for (const auto& [code, param] : g.Events()) EXPECT_NE(code, EC_ERRORABORT) << std::hex << param;
    }
    ExpectAviPasses(path,
                    {"--video", "32x24", "--fps", "30", "--pix-fmt", "bgr24", "--byte-numbers", "0-59", "--audio-codec",
                     "pcm_s16le", "--audio-rate", "44100", "--audio-channels", "2", "--audio-samples", "88200"});
}

// Sound that starts late starts late in the file, and sound buffers cut inside a block
// (3 bytes of a 4-byte block) go into the file as whole blocks.
TEST(StandInFilters, PlacesSoundFromItsFirstTimeStampInWholeBlocks) {
    const std::wstring path = OutputPath("graph_sound_blocks");
    std::vector<ScriptedSample> sound;
    const REFERENCE_TIME late = 2'500'000;
    for (int n = 0; n < 40; ++n) {
        const REFERENCE_TIME at = late + REFERENCE_TIME(n) * 4411 * 10'000'000 / (44100 * 4);
        sound.push_back({at, at + 250'000, std::vector<std::uint8_t>(4411, std::uint8_t(n))});
    }
    {
        RecordingGraph g(path);
        g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(30, 32 * 24 * 3));
        g.Add(filterkit::MakePcmAudioType(44100, 16, 2), std::move(sound));
        g.Record();
    }
    ExpectAviPasses(
        path, {"--byte-numbers", "0-29", "--audio-start", "0.25", "--audio-samples", std::to_string(40 * 4411 / 4)});
}

TEST(StandInFilters, DroppedFramesKeepTheirTime) {
    const std::wstring path = OutputPath("graph_dropped");
    {
        RecordingGraph g(path);
        g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_YUY2, 32, 24, 16, kFrame30),
              NumberedFrames(40, 32 * 24 * 2, {5, 6, 20}));
        g.Record();
    }
    ExpectAviPasses(path, {"--video", "32x24", "--pix-fmt", "yuyv422", "--byte-numbers", "0-4,x,x,7-19,x,21-39"});
}

// A source that stamps wildly: a frame a day ahead, or a frame duration of 1 (100 ns). The
// file keeps every frame in order at 30 a second, without hours of empty frames, and the
// multiplexer stops at once.
TEST(StandInFilters, WildTimeStampsKeepTheFileSmallAndWhole) {
    struct Case {
        const char* name;
        REFERENCE_TIME avg_time_per_frame;
        int day_ahead;  // the frame stamped a day ahead; -1: none
    };
    const Case cases[] = {{"wild_frame_a_day_ahead", kFrame30, 10}, {"wild_avg_time_per_frame_1", 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = OutputPath(c.name);
        auto frames = NumberedFrames(20, 32 * 24 * 3);
        if (c.day_ahead >= 0) {
            frames[c.day_ahead].start += 864'000'000'000;
            frames[c.day_ahead].stop += 864'000'000'000;
        }
        {
            RecordingGraph g(path);
            g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, c.avg_time_per_frame), std::move(frames));
            g.Record();
            for (const auto& [code, param] : g.Events()) EXPECT_NE(code, EC_ERRORABORT) << std::hex << param;
        }
        ASSERT_LT(FileSizeOf(path), 200'000u);
        ExpectAviPasses(path, {"--video", "32x24", "--fps", "30", "--byte-numbers", "0-19"});
    }
}

// AM_FILE_OVERWRITE replaces an older, longer file; by default the writer writes over it in
// place and the old tail stays (readers go by the RIFF sizes).
TEST(StandInFilters, OverwriteModeDecidesWhatHappensToAnOldFile) {
    struct Case {
        const char* name;
        DWORD mode;
        bool keeps_old_length;
    };
    const Case cases[] = {{"mode_overwrite", AM_FILE_OVERWRITE, false}, {"mode_in_place", 0, true}};
    const std::uint64_t old_size = 3'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = OutputPath(c.name);
        {
            std::ofstream old(path.c_str(), std::ios::binary);
            old << std::string(old_size, 'x');
        }
        {
            RecordingGraph g(path, c.mode);
            g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(30, 32 * 24 * 3));
            g.Record();
        }
        if (c.keeps_old_length)
            EXPECT_EQ(FileSizeOf(path), old_size);
        else
            EXPECT_LT(FileSizeOf(path), 200'000u);
        std::vector<std::string> options{"--video", "32x24", "--byte-numbers", "0-29"};
        if (c.keeps_old_length) options.push_back("--allow-tail");
        ExpectAviPasses(path, options);
    }
}

// The file goes through the IStream of the pin downstream, as on Windows: a pin with
// samples only is refused. The output's type says its samples are of a fixed size.
TEST(StandInFilters, MultiplexerWritesThroughAStreamOnly) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux)), S_OK);
    auto sink = filterkit::MakeComObject<StreamlessSink>();
    ComPtr<IBaseFilter> sink_filter;
    sink.As(&sink_filter);
    graph->AddFilter(mux.Get(), L"Mux");
    graph->AddFilter(sink_filter.Get(), L"Samples only");
    const ComPtr<IPin> output = FindPin(mux.Get(), L"AVI Out");
    EXPECT_EQ(graph->ConnectDirect(output.Get(), sink->Input(), nullptr), VFW_E_NO_TRANSPORT);
    ComPtr<IPin> peer;
    EXPECT_EQ(output->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);

    RecordingGraph g(OutputPath("fixed_size"));
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(FindPin(g.mux.Get(), L"AVI Out")->ConnectionMediaType(&mt), S_OK);
    EXPECT_TRUE(mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_Avi);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    CoTaskMemFree(mt.pbFormat);
}

// End of stream counts once per input: an input that ends twice does not finish the file
// while another still sends, and a flush takes an input's end back. The file is finished
// when the last input ends, and the writer then completes.
TEST(StandInFilters, EndOfStreamCountsOncePerInputUntilAFlush) {
    const std::wstring path = OutputPath("graph_end_of_stream");
    {
        RecordingGraph g(path);
        auto& first =
            g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(30, 32 * 24 * 3));
        auto& second = g.Add(filterkit::MakePcmAudioType(8000, 16, 1), SoundBuffers(10, 1600, 1'000'000));
        first.SetEndsOfStream(2);
        second.SetEndsOfStream(1);
        HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        second.SetGate(gate);
        auto control = g.Control();
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        EXPECT_EQ(WaitForSingleObject(first.Done(), 10'000), WAIT_OBJECT_0);
        EXPECT_FALSE(g.WaitForEvent(EC_COMPLETE, 300)) << "one input ended twice: the file is not finished";

        const ComPtr<IPin> first_input = FindPin(g.mux.Get(), L"Input 01");
        EXPECT_EQ(first_input->BeginFlush(), S_OK);
        EXPECT_EQ(first_input->EndFlush(), S_OK);
        SetEvent(gate);
        EXPECT_EQ(WaitForSingleObject(second.Done(), 10'000), WAIT_OBJECT_0);
        EXPECT_FALSE(g.WaitForEvent(EC_COMPLETE, 300)) << "the flushed input's end counted";

        EXPECT_EQ(first_input->EndOfStream(), S_OK);
        EXPECT_TRUE(g.WaitForEvent(EC_COMPLETE, 5'000)) << "every input ended: the file is complete";
        EXPECT_EQ(control->Stop(), S_OK);
        CloseHandle(gate);
    }
    ExpectAviPasses(path, {"--byte-numbers", "0-29", "--audio-samples", "8000"});
}

// The file writer is a renderer: end of stream gives EC_COMPLETE once the graph runs, not
// while it is paused.
TEST(StandInFilters, FileWriterCompletesOnlyWhileRunning) {
    const std::wstring path = OutputPath("complete", L".bin");
    RecordingGraph g(path);
    g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), {});
    auto control = g.Control();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    const ComPtr<IPin> input = FindPin(g.writer.Get(), L"in");
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_FALSE(g.WaitForEvent(EC_COMPLETE, 300)) << "completed while paused";
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(g.WaitForEvent(EC_COMPLETE, 5'000)) << "no EC_COMPLETE once running";
    EXPECT_EQ(control->Stop(), S_OK);
}

// IAMStreamControl on the inputs (what ICaptureGraphBuilder2::ControlStream sets): frames
// after a stop time stay out of the file, frames after a later start go in again, and the
// graph hears of both with their cookies. The graph runs without a clock, so reference
// times are stream times.
TEST(StandInFilters, StreamControlStartsAndStopsAnInput) {
    struct Case {
        const char* name;
        std::optional<int> stop_frame;
        std::optional<int> start_frame;
        const char* numbers;
    };
    const Case cases[] = {
        {"stops", 15, std::nullopt, "0-14"},
        {"stops_then_starts", 10, 20, "0-9,x,x,x,x,x,x,x,x,x,x,20-29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = OutputPath(std::string("graph_control_") + c.name);
        {
            RecordingGraph g(path);
            g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(30, 32 * 24 * 3));
            ComPtr<IMediaFilter> timing;
            ASSERT_EQ(g.graph.As(&timing), S_OK);
            ASSERT_EQ(timing->SetSyncSource(nullptr), S_OK);
            ComPtr<IAMStreamControl> control;
            ASSERT_EQ(FindPin(g.mux.Get(), L"Input 01").As(&control), S_OK);
            if (c.stop_frame) {
                const REFERENCE_TIME stop = *c.stop_frame * kFrame30;
                EXPECT_EQ(control->StopAt(&stop, FALSE, 7), S_OK);
            }
            if (c.start_frame) {
                const REFERENCE_TIME start = *c.start_frame * kFrame30;
                EXPECT_EQ(control->StartAt(&start, 8), S_OK);
            }
            AM_STREAM_INFO info{};
            EXPECT_EQ(control->GetInfo(&info), S_OK);
            EXPECT_TRUE(info.dwFlags & AM_STREAM_INFO_STOP_DEFINED);
            EXPECT_EQ(bool(info.dwFlags & AM_STREAM_INFO_START_DEFINED), bool(c.start_frame));
            EXPECT_FALSE(info.dwFlags & AM_STREAM_INFO_DISCARDING);
            g.Record();
            std::vector<long> control_events;
            for (const auto& [code, param] : g.Events())
                if (code == EC_STREAM_CONTROL_STOPPED || code == EC_STREAM_CONTROL_STARTED)
                    control_events.push_back(code);
            std::vector<long> expected{EC_STREAM_CONTROL_STOPPED};
            if (c.start_frame) expected.push_back(EC_STREAM_CONTROL_STARTED);
            EXPECT_EQ(control_events, expected);
        }
        ExpectAviPasses(path, {"--byte-numbers", c.numbers});
    }
}

// A drive that cannot take a byte: the write fails and the graph hears of it as a streaming
// error (the fuller case, a disk that fills during the recording, is full_disk_test.cpp).
TEST(StandInFilters, FailedWriteAbortsTheStream) {
    RecordingGraph g(L"Z:\\dev\\full");
    g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), NumberedFrames(30, 32 * 24 * 3));
    auto control = g.Control();
    const HRESULT run = control->Run();
    const auto aborted = FAILED(run) ? std::optional<LONG_PTR>(run) : g.WaitForEvent(EC_ERRORABORT, 5'000);
    ASSERT_TRUE(aborted) << "no EC_ERRORABORT after a failed write";
    EXPECT_TRUE(FAILED(HRESULT(*aborted))) << std::hex << *aborted;
    control->Stop();
}

}  // namespace
