// What Wine's own DirectShow pieces leave behind, measured in this process for comparison with
// the program's: the handles (by type) that one device enumeration leaves, and those that one
// preview graph leaves, built as the program's Start builds it (the camera opened again from
// its display name, a filter graph with the capture graph builder and a renderer, run and
// stopped, everything released). The program's handle growth is judged against these.
//
// Usage: graph_floor <cycles>    prints {"per_enumeration":{...},"per_graph":{...}}
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "handle_census.h"

using Microsoft::WRL::ComPtr;

namespace {

// The first camera's display name, after one enumeration.
std::wstring EnumerateCameras() {
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                     reinterpret_cast<void**>(devices.GetAddressOf()));
    ComPtr<IEnumMoniker> monikers;
    if (!devices || devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK) return {};
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, &moniker, nullptr) != S_OK) return {};
    LPOLESTR name = nullptr;
    moniker->GetDisplayName(nullptr, nullptr, &name);
    std::wstring displayName = name ? name : L"";
    CoTaskMemFree(name);
    return displayName;
}

void PreviewGraph(const std::wstring& camera) {
    ComPtr<IBindCtx> context;
    CreateBindCtx(0, &context);
    ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    ComPtr<IBaseFilter> source;
    if (FAILED(MkParseDisplayName(context.Get(), camera.c_str(), &eaten, &moniker)) ||
        FAILED(moniker->BindToObject(context.Get(), nullptr, IID_IBaseFilter,
                                     reinterpret_cast<void**>(source.GetAddressOf()))))
        return;
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> renderer;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(graph.GetAddressOf()));
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     reinterpret_cast<void**>(builder.GetAddressOf()));
    CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(renderer.GetAddressOf()));
    if (!graph || !builder || !renderer) return;
    builder->SetFiltergraph(graph.Get());
    graph->AddFilter(renderer.Get(), L"VideoWindow");
    graph->AddFilter(source.Get(), L"VideoSourceFilter");
    builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source.Get(), nullptr, renderer.Get());
    ComPtr<IMediaControl> control;
    graph.As(&control);
    control->Run();
    Sleep(200);
    control->Stop();
    graph->RemoveFilter(source.Get());
    graph->RemoveFilter(renderer.Get());
}

// Handles of each type added per cycle of an action, as a JSON object.
template <typename Action>
std::string LeftPerCycle(int cycles, Action action) {
    const auto before = HandlesByType(GetCurrentProcessId());
    for (int i = 0; i < cycles; ++i) action();
    Sleep(500);
    const auto after = HandlesByType(GetCurrentProcessId());
    std::string out = "{";
    for (const auto& [type, count] : after) {
        const auto was = before.find(type);
        const double added = (static_cast<double>(count) - (was == before.end() ? 0 : was->second)) / cycles;
        if (added == 0) continue;
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s\"%ls\":%.2f", out.size() > 1 ? "," : "", type.c_str(), added);
        out += entry;
    }
    return out + "}";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int cycles = argc > 1 ? _wtoi(argv[1]) : 10;
    if (cycles <= 0) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring camera = EnumerateCameras();
    if (camera.empty()) {
        std::fprintf(stderr, "no camera\n");
        return 1;
    }
    PreviewGraph(camera);  // the first use loads the DLLs and their lasting state
    const std::string perEnumeration = LeftPerCycle(cycles, [] { EnumerateCameras(); });
    const std::string perGraph = LeftPerCycle(cycles, [&] { PreviewGraph(camera); });
    std::printf("{\"per_enumeration\":%s,\"per_graph\":%s}\n", perEnumeration.c_str(), perGraph.c_str());
    CoUninitialize();
    return 0;
}
