#include "file_output.h"

#include <uuids.h>

#include <utility>

namespace capture {

namespace {

constexpr DWORD kFileOverwrite = 1;  // AM_FILE_OVERWRITE

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
    }
    return nullptr;
}

HRESULT ApplyMode(IFileSinkFilter* sink, FileMode mode) {
    if (mode == FileMode::Default) return S_OK;
    ComPtr<IFileSinkFilter2> sink2;
    HRESULT hr = sink->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(sink2.GetAddressOf()));
    return SUCCEEDED(hr) ? sink2->SetMode(kFileOverwrite) : hr;
}

// The AVI multiplexer and file writer that the capture graph builder makes on Windows.
HRESULT BuildAviOutput(ICaptureGraphBuilder2* builder, const wchar_t* file_name, FileOutput& output, FileMode mode) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = builder->GetFiltergraph(&graph);
    if (FAILED(hr) || !graph) return FAILED(hr) ? hr : E_UNEXPECTED;
    ComPtr<IBaseFilter> mux, writer;
    if (FAILED(hr = CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(mux.GetAddressOf()))) ||
        FAILED(hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(writer.GetAddressOf()))))
        return hr;
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(sink.GetAddressOf()))) ||
        FAILED(hr = sink->SetFileName(file_name, nullptr)) || FAILED(hr = ApplyMode(sink.Get(), mode)))
        return hr;
    if (FAILED(hr = graph->AddFilter(mux.Get(), L"AVI Mux"))) return hr;
    if (FAILED(hr = graph->AddFilter(writer.Get(), L"File Writer"))) {
        graph->RemoveFilter(mux.Get());
        return hr;
    }
    const ComPtr<IPin> mux_out = FirstPin(mux.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> writer_in = FirstPin(writer.Get(), PINDIR_INPUT);
    hr = mux_out && writer_in ? graph->ConnectDirect(mux_out.Get(), writer_in.Get(), nullptr) : E_UNEXPECTED;
    if (FAILED(hr)) {
        graph->RemoveFilter(writer.Get());
        graph->RemoveFilter(mux.Get());
        return hr;
    }
    output.Multiplexer = std::move(mux);
    output.Sink = std::move(sink);
    return S_OK;
}

}  // namespace

HRESULT SetOutputFileName(ICaptureGraphBuilder2* builder, const GUID& type, const wchar_t* file_name,
                          FileOutput& output, FileMode mode) {
    output = FileOutput{};
    if (!builder || !file_name) return E_POINTER;
    IBaseFilter* mux = nullptr;
    IFileSinkFilter* sink = nullptr;
    HRESULT hr = builder->SetOutputFileName(&type, file_name, &mux, &sink);
    if (SUCCEEDED(hr)) {
        output.Multiplexer.Attach(mux);
        output.Sink.Attach(sink);
        if (output.Sink) {
            const HRESULT mode_hr = ApplyMode(output.Sink.Get(), mode);
            if (FAILED(mode_hr)) return mode_hr;
        }
        return hr;
    }
    if (hr == E_NOTIMPL && type == MEDIASUBTYPE_Avi) return BuildAviOutput(builder, file_name, output, mode);
    return hr;
}

}  // namespace capture
