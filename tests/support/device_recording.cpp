#include "device_recording.h"

namespace tolvi::test {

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

// What SetOutputFileName gives: the multiplexer (in the graph, writing to the file writer).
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

}  // namespace

HRESULT DeviceRecording::Build(const std::wstring& path, std::string& failed) {
    const auto fail = [&failed](const char* step, HRESULT hr) {
        failed = step;
        return hr;
    };
    graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    capture = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    if (!graph || !capture) return fail("making the graph", E_FAIL);
    if (HRESULT hr = capture->SetFiltergraph(graph.Get()); hr != S_OK) return fail("setting the graph", hr);
    camera = FirstDevice(CLSID_VideoInputDeviceCategory);
    microphone = FirstDevice(CLSID_AudioInputDeviceCategory);
    if (!camera || !microphone) return fail("finding the virtual devices", E_FAIL);
    if (HRESULT hr = graph->AddFilter(camera.Get(), L"Camera"); hr != S_OK) return fail("adding the camera", hr);
    if (HRESULT hr = graph->AddFilter(microphone.Get(), L"Microphone"); hr != S_OK)
        return fail("adding the microphone", hr);
    if (HRESULT hr = SetOutputFile(capture.Get(), graph.Get(), path, mux); hr != S_OK)
        return fail("the file output", hr);
    // The streams' rendering may succeed with a note (a success code other than S_OK).
    if (video_between) {
        if (HRESULT hr = graph->AddFilter(video_between.Get(), L"Between"); FAILED(hr))
            return fail("adding the filter the picture goes through", hr);
    }
    HRESULT hr =
        capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), video_between.Get(), mux.Get());
    if (FAILED(hr)) return fail("the picture's stream", hr);
    hr = capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, mux.Get());
    if (FAILED(hr)) return fail("the sound's stream", hr);
    video = ConnectedFormat<VIDEOINFOHEADER>(mux.Get(), L"Input 01");
    sound = ConnectedFormat<WAVEFORMATEX>(mux.Get(), L"Input 02");
    return S_OK;
}

ComPtr<IMediaControl> DeviceRecording::Control() const { return Query<IMediaControl>(graph.Get(), IID_IMediaControl); }

}  // namespace tolvi::test
