// Records from the first virtual camera and microphone through the multiplexer and the file
// writer, as the program does, until the process is killed from outside. Once the graph runs it
// writes "<file>.running" with the formats recorded: "width height frame_duration
// samples_per_second channels bits".
//
// Usage: record_until_killed.exe <file.avi>
#include "com_helpers.h"

#include <dshow.h>

#include <cstdio>
#include <string>

using namespace tolvi::test;

namespace {

ComPtr<IBaseFilter> FirstDevice(REFCLSID category) {
    const auto devices = DevicesIn(category);
    ComPtr<IBaseFilter> filter;
    if (!devices.empty()) Bind(devices[0], filter);
    return filter;
}

ComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

// The multiplexer writing to the file, built by hand where the builder cannot (Wine's).
HRESULT SetOutputFile(ICaptureGraphBuilder2* capture, IGraphBuilder* graph, const std::wstring& path,
                      ComPtr<IBaseFilter>& mux) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = capture->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), &mux, &sink);
    if (hr != E_NOTIMPL) return hr;
    mux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
    auto writer = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
    if (!mux || !writer) return REGDB_E_CLASSNOTREG;
    auto file = Query<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter);
    if (FAILED(hr = file->SetFileName(path.c_str(), nullptr))) return hr;
    if (FAILED(hr = graph->AddFilter(mux.Get(), L"Mux"))) return hr;
    if (FAILED(hr = graph->AddFilter(writer.Get(), L"File Writer"))) return hr;
    return graph->ConnectDirect(PinNamed(mux.Get(), L"AVI Out").Get(), PinNamed(writer.Get(), L"in").Get(), nullptr);
}

template <class Format>
Format ConnectedFormat(IBaseFilter* mux, const wchar_t* input) {
    Format format{};
    AM_MEDIA_TYPE mt{};
    if (auto pin = PinNamed(mux, input); pin && SUCCEEDED(pin->ConnectionMediaType(&mt))) {
        if (mt.pbFormat && mt.cbFormat >= sizeof(Format)) format = *reinterpret_cast<Format*>(mt.pbFormat);
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk) mt.pUnk->Release();
    }
    return format;
}

int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "record_until_killed: %s failed (%s)\n", step, HrText(hr).c_str());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Fail("usage: record_until_killed <file.avi>", E_INVALIDARG);
    const std::wstring path = argv[1];
    ComScope com;
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    auto capture = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    if (!graph || !capture) return Fail("making the graph", E_FAIL);
    capture->SetFiltergraph(graph.Get());
    auto camera = FirstDevice(CLSID_VideoInputDeviceCategory);
    auto microphone = FirstDevice(CLSID_AudioInputDeviceCategory);
    if (!camera || !microphone) return Fail("finding the virtual devices", E_FAIL);
    graph->AddFilter(camera.Get(), L"Camera");
    graph->AddFilter(microphone.Get(), L"Microphone");
    ComPtr<IBaseFilter> mux;
    HRESULT hr = SetOutputFile(capture.Get(), graph.Get(), path, mux);
    if (FAILED(hr)) return Fail("the file output", hr);
    hr = capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get());
    if (FAILED(hr)) return Fail("the picture's stream", hr);
    hr = capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, mux.Get());
    if (FAILED(hr)) return Fail("the sound's stream", hr);
    const auto video = ConnectedFormat<VIDEOINFOHEADER>(mux.Get(), L"Input 01");
    const auto sound = ConnectedFormat<WAVEFORMATEX>(mux.Get(), L"Input 02");
    auto control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    if (FAILED(hr = control->Run())) return Fail("running the graph", hr);

    // Written under another name and renamed, so the reader never sees half of it.
    const std::wstring running = path + L".running";
    const std::wstring partial = running + L".part";
    if (FILE* out = _wfopen(partial.c_str(), L"w")) {
        std::fprintf(out, "%ld %ld %lld %lu %u %u\n", video.bmiHeader.biWidth, std::labs(video.bmiHeader.biHeight),
                     static_cast<long long>(video.AvgTimePerFrame), sound.nSamplesPerSec, sound.nChannels,
                     sound.wBitsPerSample);
        std::fclose(out);
        MoveFileExW(partial.c_str(), running.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    for (;;) {  // until killed
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}
