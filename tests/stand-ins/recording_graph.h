#pragma once
// A filter graph with the multiplexer writing through the file writer, as the capture graph
// builder's SetOutputFileName builds it, fed by scripted sources; and the samples they send.
#include "scripted_source.h"

#include "filterkit/formats.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr REFERENCE_TIME kFrame30 = 333'333;

// Frames whose bytes tell their number (16 + n % 200); `skip` are frames the source dropped.
inline std::vector<ScriptedSample> NumberedFrames(int count, std::size_t size, std::vector<int> skip = {}) {
    std::vector<ScriptedSample> frames;
    for (int n = 0; n < count; ++n) {
        if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
        frames.push_back(
            {n * kFrame30, (n + 1) * kFrame30, std::vector<std::uint8_t>(size, std::uint8_t(16 + n % 200))});
    }
    return frames;
}

inline std::vector<ScriptedSample> SoundBuffers(int count, std::size_t size, REFERENCE_TIME duration) {
    std::vector<ScriptedSample> buffers;
    for (int n = 0; n < count; ++n)
        buffers.push_back({n * duration, (n + 1) * duration, std::vector<std::uint8_t>(size, std::uint8_t(n))});
    return buffers;
}

inline filterkit::ComPtr<IPin> FindPin(IBaseFilter* filter, const wchar_t* name) {
    filterkit::ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

struct RecordingGraph {
    filterkit::ComPtr<IGraphBuilder> graph;
    filterkit::ComPtr<IBaseFilter> mux;
    filterkit::ComPtr<IBaseFilter> writer;
    std::vector<filterkit::ComPtr<ScriptedSource>> sources;
    int inputs = 0;

    explicit RecordingGraph(const std::wstring& path, DWORD mode = 0) {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux)), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer)), S_OK);
        if (!graph || !mux || !writer) return;
        EXPECT_EQ(graph->AddFilter(mux.Get(), L"Mux"), S_OK);
        EXPECT_EQ(graph->AddFilter(writer.Get(), L"File Writer"), S_OK);
        filterkit::ComPtr<IFileSinkFilter2> sink;
        EXPECT_EQ(writer.As(&sink), S_OK);
        EXPECT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
        if (mode != 0) {
            EXPECT_EQ(sink->SetMode(mode), S_OK);
        }
        EXPECT_EQ(
            graph->ConnectDirect(FindPin(mux.Get(), L"AVI Out").Get(), FindPin(writer.Get(), L"in").Get(), nullptr),
            S_OK);
    }

    ScriptedSource& Add(const filterkit::MediaType& type, std::vector<ScriptedSample> samples) {
        auto source = MakeScriptedSource(type, std::move(samples));
        filterkit::ComPtr<IBaseFilter> filter;
        source.As(&filter);
        EXPECT_EQ(graph->AddFilter(filter.Get(), nullptr), S_OK);
        wchar_t name[16];
        swprintf_s(name, L"Input %02d", ++inputs);
        EXPECT_EQ(graph->ConnectDirect(source->Output(), FindPin(mux.Get(), name).Get(), nullptr), S_OK) << inputs;
        sources.push_back(source);
        return *source.Get();
    }

    filterkit::ComPtr<IMediaControl> Control() {
        filterkit::ComPtr<IMediaControl> control;
        graph.As(&control);
        return control;
    }

    // Runs until every source delivered its samples, then stops: the way a recording ends.
    void Record() {
        auto control = Control();
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        for (auto& s : sources) EXPECT_EQ(WaitForSingleObject(s->Done(), 20'000), WAIT_OBJECT_0);
        EXPECT_EQ(control->Stop(), S_OK);
    }

    // The events the graph has for the application so far: code and first parameter.
    std::vector<std::pair<long, LONG_PTR>> Events() {
        std::vector<std::pair<long, LONG_PTR>> seen;
        filterkit::ComPtr<IMediaEvent> events;
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
        long code;
        LONG_PTR p1, p2;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            seen.emplace_back(code, p1);
            events->FreeEventParams(code, p1, p2);
        }
        return seen;
    }

    // Waits up to `ms` for an event with `code`; gives its first parameter.
    std::optional<LONG_PTR> WaitForEvent(long code, DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        do {
            for (const auto& [seen, param] : Events())
                if (seen == code) return param;
            Sleep(20);
        } while (GetTickCount64() < end);
        return std::nullopt;
    }
};
