// What Wine's own DirectShow pieces leave behind, measured in this process for comparison with
// the program's: the handles (by type) that each piece of one round of the program's use
// leaves, built as the program builds it:
// - a device enumeration;
// - a preview graph: the camera opened again from its display name, a filter graph with the
//   capture graph builder and a renderer, run and stopped, everything released;
// - a recording graph: the same with the AVI multiplexer and the file writer (the program's
//   own file output code) and the capture stream into them, run, stopped and released.
// The program's handle growth is judged against these.
//
// Usage: graph_floor <cycles> <folder>
//   prints {"per_enumeration":{...},"per_preview_graph":{...},"per_recording_graph":{...}}
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "capture/file_output.h"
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

// A graph with the camera bound again from its display name and a renderer for its preview;
// with a file name, also the AVI multiplexer and the file writer for it and the capture
// stream into them. Run briefly, stopped, released.
void BuildAndRun(const std::wstring& camera, const std::wstring& file) {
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
    capture::FileOutput output;
    if (!file.empty()) {
        if (FAILED(capture::SetOutputFileName(builder.Get(), MEDIASUBTYPE_Avi, file.c_str(), output,
                                              capture::FileMode::Overwrite)))
            return;
    }
    builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source.Get(), nullptr, renderer.Get());
    if (output.Multiplexer)
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, source.Get(), nullptr, output.Multiplexer.Get());
    ComPtr<IMediaControl> control;
    graph.As(&control);
    control->Run();
    Sleep(300);
    control->Stop();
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
    if (cycles <= 0 || argc < 3) {
        std::fprintf(stderr, "usage: graph_floor <cycles> <folder for a recording>\n");
        return 2;
    }
    const std::wstring file = std::wstring(argv[2]) + L"\\graph_floor.avi";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring camera = EnumerateCameras();
    if (camera.empty()) {
        std::fprintf(stderr, "no camera\n");
        return 1;
    }
    // The first use of each loads the DLLs and their lasting state.
    BuildAndRun(camera, {});
    BuildAndRun(camera, file);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "the recording graph wrote no file\n");
        return 1;
    }
    const std::string perEnumeration = LeftPerCycle(cycles, [] { EnumerateCameras(); });
    const std::string perPreview = LeftPerCycle(cycles, [&] { BuildAndRun(camera, {}); });
    const std::string perRecording = LeftPerCycle(cycles, [&] { BuildAndRun(camera, file); });
    DeleteFileW(file.c_str());
    std::printf("{\"per_enumeration\":%s,\"per_preview_graph\":%s,\"per_recording_graph\":%s}\n",
                perEnumeration.c_str(), perPreview.c_str(), perRecording.c_str());
    CoUninitialize();
    return 0;
}
