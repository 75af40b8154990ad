// What Wine leaves behind, measured in this process for comparison with the program's: the
// handles (by type) that each piece of one round of the program's use leaves, built as the
// program builds it:
// - a camera pick, with the program's own device list: the category enumerated (each device's
//   display name and property bag read), a camera bound from its moniker, its first pin's
//   media types listed (as the Video menu's pick does);
// - a preview graph: the camera opened again from its display name, a filter graph with the
//   capture graph builder and a renderer, run and stopped, everything released;
// - a recording graph: the same with the AVI multiplexer and the file writer (the program's
//   own file output code) and the capture stream into them, run, stopped and released;
// - a save dialog (the program's own, forms::SaveDialog) answered with a file name, as the
//   user answers the one "Start Capture Avi" shows.
// As a round does, the cameras are taken in turn. The program's handle growth is judged
// against these.
//
// Usage: graph_floor <cycles> <folder>
//   prints {"per_enumeration":{...},"per_preview_graph":{...},"per_recording_graph":{...},
//           "per_save_dialog":{...}}
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "capture/file_output.h"
#include "capture/sys_dev_enum.h"
#include "dialog_driver.h"
#include "forms/save_dialog.h"
#include "handle_census.h"

using Microsoft::WRL::ComPtr;

namespace {

// A camera picked as the Video menu picks one; everything released.
void PickCamera(int index) {
    capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> filter = devices.GetBaseFilter(index % std::max(1, devices.CountFilters()));
    if (!filter) return;
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(&pins)) || pins->Next(1, &pin, nullptr) != S_OK) return;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types))) return;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        if (type->cbFormat) CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
    }
}

// The cameras' display names, after one enumeration.
std::vector<std::wstring> EnumerateCameras() {
    std::vector<std::wstring> names;
    const capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
    for (int i = 0; i < devices.CountFilters(); ++i) names.push_back(devices.Filters(i).DisplayName);
    return names;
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

// The save dialog, answered with the name of a file that is not there (so no question to
// replace it comes).
void SaveDialogAnswered(const std::wstring& file) {
    DeleteFileW(file.c_str());
    tolvi::test::DialogDriver driver({tolvi::test::DialogDriver::TypeFileNameAndConfirm(file)});
    forms::SaveDialog dialog;
    dialog.DefaultExt = L"avi";
    dialog.Filter = L"AVI files (*.avi)|*.avi";
    dialog.Execute(nullptr);
    driver.Finish();
}

// Handles of each type added per cycle of an action, as a JSON object.
template <typename Action>
std::string LeftPerCycle(int cycles, Action action) {
    const auto before = HandlesByType(GetCurrentProcessId());
    for (int i = 0; i < cycles; ++i) action(i);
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
    const std::wstring named = std::wstring(argv[2]) + L"\\graph_floor_named.avi";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::vector<std::wstring> cameras = EnumerateCameras();
    if (cameras.empty()) {
        std::fprintf(stderr, "no camera\n");
        return 1;
    }
    const auto camera = [&](int i) { return cameras[static_cast<size_t>(i) % cameras.size()]; };
    // The first use of each loads the DLLs and their lasting state.
    for (int i = 0; i < 2; ++i) {
        PickCamera(i);
        BuildAndRun(camera(i), {});
        BuildAndRun(camera(i), file);
    }
    SaveDialogAnswered(named);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "the recording graph wrote no file\n");
        return 1;
    }
    const std::string perEnumeration = LeftPerCycle(cycles, [](int i) { PickCamera(i); });
    const std::string perPreview = LeftPerCycle(cycles, [&](int i) { BuildAndRun(camera(i), {}); });
    const std::string perRecording = LeftPerCycle(cycles, [&](int i) { BuildAndRun(camera(i), file); });
    const std::string perDialog = LeftPerCycle(cycles, [&](int) { SaveDialogAnswered(named); });
    DeleteFileW(file.c_str());
    DeleteFileW(named.c_str());
    std::printf("{\"per_enumeration\":%s,\"per_preview_graph\":%s,\"per_recording_graph\":%s,\"per_save_dialog\":%s}\n",
                perEnumeration.c_str(), perPreview.c_str(), perRecording.c_str(), perDialog.c_str());
    CoUninitialize();
    return 0;
}
