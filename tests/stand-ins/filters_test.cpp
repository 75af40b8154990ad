// The multiplexer and the file writer in a filter graph, created by their class identifiers
// only, fed by scripted sources. Files are left for check_avi.py (see run_with_ffprobe.sh).
#include "output_folder.h"
#include "memory_stream_sink.h"
#include "scripted_source.h"

#include "filterkit/formats.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using filterkit::ComPtr;

namespace {

constexpr REFERENCE_TIME kFrame30 = 333'333;

std::wstring outputFolder() { return AviOutputFolder(L"tolvi-standins"); }

std::wstring outputPath(const std::string& name, const wchar_t* extension = L".avi") {
    return outputFolder() + L"\\" + std::wstring(name.begin(), name.end()) + extension;
}

void saveExpectation(const std::string& name, const std::string& streams) {
    std::ofstream out(outputPath(name, L".json").c_str());
    out << "{\"file\": \"" << name << ".avi\", \"streams\": [" << streams << "]}\n";
}

std::uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Frames whose bytes tell their number (16 + n % 200); `skip` are frames the source dropped.
std::vector<ScriptedSample> numberedFrames(int count, std::size_t size, std::vector<int> skip = {}) {
    std::vector<ScriptedSample> frames;
    for (int n = 0; n < count; ++n) {
        if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
        frames.push_back({n * kFrame30, (n + 1) * kFrame30, std::vector<std::uint8_t>(size, std::uint8_t(16 + n % 200))});
    }
    return frames;
}

std::vector<ScriptedSample> soundBuffers(int count, std::size_t size, REFERENCE_TIME duration) {
    std::vector<ScriptedSample> buffers;
    for (int n = 0; n < count; ++n)
        buffers.push_back({n * duration, (n + 1) * duration, std::vector<std::uint8_t>(size, std::uint8_t(n))});
    return buffers;
}

ComPtr<IPin> findPin(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

std::vector<std::wstring> pinNames(IBaseFilter* filter) {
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

// A graph with the multiplexer writing through the file writer, as the capture graph
// builder's SetOutputFileName builds it.
struct RecordingGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> mux;
    ComPtr<IBaseFilter> writer;
    std::vector<ComPtr<ScriptedSource>> sources;
    int inputs = 0;

    explicit RecordingGraph(const std::wstring& path, DWORD mode = 0) {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux)), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
        if (!graph || !mux || !writer) return;
        EXPECT_EQ(graph->AddFilter(mux.Get(), L"Mux"), S_OK);
        EXPECT_EQ(graph->AddFilter(writer.Get(), L"File Writer"), S_OK);
        ComPtr<IFileSinkFilter2> sink;
        EXPECT_EQ(writer.As(&sink), S_OK);
        EXPECT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
        if (mode != 0) {
            EXPECT_EQ(sink->SetMode(mode), S_OK);
        }
        EXPECT_EQ(graph->ConnectDirect(findPin(mux.Get(), L"AVI Out").Get(), findPin(writer.Get(), L"in").Get(), nullptr), S_OK);
    }

    void add(const filterkit::MediaType& type, std::vector<ScriptedSample> samples) {
        auto source = MakeScriptedSource(type, std::move(samples));
        ComPtr<IBaseFilter> filter;
        source.As(&filter);
        EXPECT_EQ(graph->AddFilter(filter.Get(), nullptr), S_OK);
        wchar_t name[16];
        swprintf_s(name, L"Input %02d", ++inputs);
        EXPECT_EQ(graph->ConnectDirect(source->Output(), findPin(mux.Get(), name).Get(), nullptr), S_OK) << inputs;
        sources.push_back(source);
    }

    // Runs until every source delivered its samples, then stops: the way a recording ends.
    void record() {
        ComPtr<IMediaControl> control;
        graph.As(&control);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        for (auto& s : sources) EXPECT_EQ(WaitForSingleObject(s->Done(), 20'000), WAIT_OBJECT_0);
        EXPECT_EQ(control->Stop(), S_OK);
    }

    std::vector<std::pair<long, LONG_PTR>> events() {
        std::vector<std::pair<long, LONG_PTR>> seen;
        ComPtr<IMediaEvent> events;
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
        long code;
        LONG_PTR p1, p2;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            seen.emplace_back(code, p1);
            events->FreeEventParams(code, p1, p2);
        }
        return seen;
    }
};

TEST(StandInFilters, MultiplexerKeepsOneFreeInputAndAnswersItsSettings) {
    RecordingGraph g(outputPath("pins"));
    EXPECT_EQ(pinNames(g.mux.Get()), (std::vector<std::wstring>{L"AVI Out", L"Input 01"}));
    g.add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), {});
    EXPECT_EQ(pinNames(g.mux.Get()), (std::vector<std::wstring>{L"AVI Out", L"Input 01", L"Input 02"}));
    g.add(filterkit::MakePcmAudioType(44100, 16, 2), {});
    EXPECT_EQ(pinNames(g.mux.Get()).size(), 4u);

    // Sound in any other format than PCM / WAVEFORMATEX is refused.
    ComPtr<IPin> free = findPin(g.mux.Get(), L"Input 03");
    filterkit::MediaType text;
    text->majortype = MEDIATYPE_Text;
    EXPECT_NE(free->QueryAccept(&text.get()), S_OK);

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
    ComPtr<IPin> pin = findPin(writer.Get(), L"in");
    ASSERT_TRUE(pin);
    ComPtr<IStream> stream;
    ComPtr<IMemInputPin> memInput;
    EXPECT_EQ(pin.As(&stream), S_OK);
    EXPECT_EQ(pin.As(&memInput), S_OK);

    ComPtr<IFileSinkFilter2> sink;
    ASSERT_EQ(writer.As(&sink), S_OK);
    const std::wstring path = outputPath("name", L".bin");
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
    EXPECT_NE(pin->QueryAccept(&video.get()), S_OK);
}

// The pin's IStream works on the open file: writes at the position, seeks from every
// origin, size, stat, commit; closed again once stopped.
TEST(StandInFilters, FileWriterStreamWritesWhileOpen) {
    const std::wstring path = outputPath("stream", L".bin");
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
    ComPtr<IFileSinkFilter2> sink;
    writer.As(&sink);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    ASSERT_EQ(sink->SetMode(AM_FILE_OVERWRITE), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(findPin(writer.Get(), L"in").As(&stream), S_OK);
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
    const std::wstring path = outputPath("offsets", L".bin");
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
    ASSERT_EQ(graph->ConnectDirect(source->Output(), findPin(writer.Get(), L"in").Get(), nullptr), S_OK);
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
    {
        RecordingGraph g(outputPath("graph_video_sound"));
        g.add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), numberedFrames(60, 32 * 24 * 3));
        g.add(filterkit::MakePcmAudioType(44100, 16, 2), soundBuffers(20, 4410 * 4, 1'000'000));
        g.record();
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(g.mux.As(&seeking), S_OK);
        LONGLONG position = 0;
        EXPECT_EQ(seeking->GetCurrentPosition(&position), S_OK);
        EXPECT_EQ(position, 20'000'000);
        for (const auto& [code, param] : g.events()) EXPECT_NE(code, EC_ERRORABORT) << std::hex << param;
    }
    saveExpectation("graph_video_sound",
                    "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                    " \"frames\": 60, \"numbers\": \"0-59\"},"
                    "{\"type\": \"audio\", \"codec\": \"pcm_s16le\", \"sample_rate\": 44100, \"channels\": 2,"
                    " \"samples\": 88200}");
}

TEST(StandInFilters, DroppedFramesKeepTheirTime) {
    {
        RecordingGraph g(outputPath("graph_dropped"));
        g.add(filterkit::MakeVideoType(MEDIASUBTYPE_YUY2, 32, 24, 16, kFrame30), numberedFrames(40, 32 * 24 * 2, {5, 6, 20}));
        g.record();
    }
    saveExpectation("graph_dropped",
                    "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"yuyv422\", \"rate\": 30,"
                    " \"frames\": 40, \"numbers\": \"0-4,x,x,7-19,x,21-39\"}");
}

// AM_FILE_OVERWRITE replaces an older, longer file; by default the writer writes over it in
// place and the old tail stays (readers go by the RIFF sizes).
TEST(StandInFilters, OverwriteModeDecidesWhatHappensToAnOldFile) {
    struct Case { const char* name; DWORD mode; bool keepsOldLength; };
    const Case cases[] = {{"mode_overwrite", AM_FILE_OVERWRITE, false}, {"mode_in_place", 0, true}};
    const std::uint64_t oldSize = 3'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = outputPath(c.name);
        {
            std::ofstream old(path.c_str(), std::ios::binary);
            old << std::string(oldSize, 'x');
        }
        {
            RecordingGraph g(path, c.mode);
            g.add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), numberedFrames(30, 32 * 24 * 3));
            g.record();
        }
        if (c.keepsOldLength)
            EXPECT_EQ(fileSize(path), oldSize);
        else
            EXPECT_LT(fileSize(path), 200'000u);
        saveExpectation(c.name,
                        "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                        " \"frames\": 30, \"numbers\": \"0-29\"}");
    }
}

// Connected to a pin without IStream, the multiplexer sends its file as samples whose start
// time is their byte offset; the index and headers still arrive when the graph stops.
TEST(StandInFilters, MultiplexerWritesAsSamplesWithoutAStream) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux)), S_OK);
    auto sink = filterkit::MakeComObject<MemoryStreamSink>();
    auto source = MakeScriptedSource(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30),
                                     numberedFrames(30, 32 * 24 * 3, {12}));
    ComPtr<IBaseFilter> sinkFilter, sourceFilter;
    sink.As(&sinkFilter);
    source.As(&sourceFilter);
    graph->AddFilter(mux.Get(), L"Mux");
    graph->AddFilter(sinkFilter.Get(), L"Memory");
    graph->AddFilter(sourceFilter.Get(), L"Source");
    ASSERT_EQ(graph->ConnectDirect(findPin(mux.Get(), L"AVI Out").Get(), sink->Input(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->Output(), findPin(mux.Get(), L"Input 01").Get(), nullptr), S_OK);
    ComPtr<IMediaControl> control;
    graph.As(&control);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(WaitForSingleObject(source->Done(), 10'000), WAIT_OBJECT_0);
    EXPECT_EQ(control->Stop(), S_OK);
    const auto bytes = sink->Bytes();
    ASSERT_GT(bytes.size(), 30u * 32 * 24 * 3);
    std::ofstream(outputPath("as_samples").c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    saveExpectation("as_samples",
                    "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                    " \"frames\": 30, \"numbers\": \"0-11,x,13-29\"}");
}

// A drive that is full: the write fails and the graph hears of it as a streaming error.
TEST(StandInFilters, FailedWriteAbortsTheStream) {
    RecordingGraph g(L"Z:\\dev\\full");
    g.add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 32, 24, 24, kFrame30), numberedFrames(30, 32 * 24 * 3));
    ComPtr<IMediaControl> control;
    g.graph.As(&control);
    const HRESULT run = control->Run();
    bool aborted = FAILED(run);
    for (int wait = 0; wait < 100 && !aborted; ++wait) {
        for (const auto& [code, param] : g.events())
            if (code == EC_ERRORABORT) {
                aborted = true;
                EXPECT_TRUE(FAILED(HRESULT(param))) << std::hex << param;
            }
        if (!aborted) Sleep(50);
    }
    EXPECT_TRUE(aborted) << "no EC_ERRORABORT after a failed write";
    control->Stop();
}

}  // namespace
