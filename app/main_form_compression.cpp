// "Compression" (both File menus): how the next recording's picture is stored, and what Start
// puts between the capture stream and the multiplexer for it. The preview branch is never
// touched: the choice applies to the recorded picture only, from the next Start Capture Avi on.
#include <cstdio>
#include <string>

#include "forms/format.h"
#include "main_form.h"
#include "media/filters/mjpeg_compressor.h"
#include "recording_file.h"

namespace {

void RemoveFromGraph(IGraphBuilder* graph, IUnknown* filter) {
    Microsoft::WRL::ComPtr<IBaseFilter> base;
    if (filter && SUCCEEDED(filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(base.GetAddressOf()))))
        graph->RemoveFilter(base.Get());
}

}  // namespace

const AM_MEDIA_TYPE* TMainForm::PickedPictureFormat() const {
    if (!VideoMediaTypes || VideoFormats1->Count() == 0) return nullptr;
    return VideoMediaTypes->Items(VideoFormats1->Tag());
}

// Either menu opened: both list the installed compressors that take the picked format
// (compression_menus.h).
void TMainForm::Compression1Click(forms::MenuItem&) { CompressorList.List(PickedPictureFormat()); }

// Records the choice for the next recording; a recording under way keeps its own.
void TMainForm::CompressionSubClick(forms::MenuItem& sender) { CompressorList.Pick(sender); }

// The capture stream into the multiplexer, through the chosen compressor. A picture that comes
// compressed from the camera goes in as it comes. The refusal of a compressor (it does not take
// the picture format) is returned as the text the user is shown; the stream is then not built.
std::optional<std::wstring> TMainForm::RenderRecordedPicture(ICaptureGraphBuilder2* builder,
                                                             const capture::FileOutput& output,
                                                             const std::wstring& file) {
    IBaseFilter* source = VideoSourceFilter.QueryBaseFilter();
    const AM_MEDIA_TYPE* format = PickedPictureFormat();
    const bool asItComes =
        Compression.Current() == CompressionChoice::Kind::None || (format && ComesCompressed(*format));
    if (asItComes) {
        const HRESULT hr =
            builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, source, nullptr, output.Multiplexer.Get());
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
        return std::nullopt;
    }
    Microsoft::WRL::ComPtr<IBaseFilter> compressor;
    std::wstring name;
    if (Compression.Current() == CompressionChoice::Kind::Mjpeg) {
        compressor = tolvi::media::MakeMjpegCompressor();
        name = L"MJPEG";
    } else {
        compressor = CompressionChoice::Bind(Compression.Installed());
        name = Compression.Installed().FriendlyName;
    }
    const std::wstring formatText = format ? ShortFormatText(*format) : L"of the camera";
    const std::wstring refusal = forms::Format(
        L"Cannot record with the compressor %s: it does not take the picture format %s", name, formatText);
    IGraphBuilder* graph = CaptureGraph.GraphBuilder();
    if (!compressor || FAILED(graph->AddFilter(compressor.Get(), name.c_str()))) return refusal;
    if (SUCCEEDED(
            builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, source, compressor.Get(), output.Multiplexer.Get())))
        return std::nullopt;
    graph->RemoveFilter(compressor.Get());
    return refusal;
}

// A recording whose picture a compressor refused is left out: the file output goes from the
// graph (no file is made), the file asked for is forgotten, and Start goes on as a preview.
void TMainForm::LeaveRecordingOut(capture::FileOutput& output) {
    IGraphBuilder* graph = CaptureGraph.GraphBuilder();
    RemoveFromGraph(graph, output.Sink.Get());
    RemoveFromGraph(graph, output.Multiplexer.Get());
    output = {};
    Session.ForgetAskedFile();
}
