#include "recorded_picture.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstdlib>

#include "capture/media_type_description.h"
#include "capture/source_filter.h"
#include "recording_file.h"

namespace pipeline {

namespace {

// The compressor the choice names, made now, and the name it stands in the graph under; null
// when it cannot be made (an installed one no longer there).
filterkit::ComPtr<IBaseFilter> MakeCompressor(const Compression& compression, std::wstring& name,
                                              filterkit::ComPtr<tolvi::media::MjpegCompressor>& mjpeg) {
    if (compression.Choice == Compression::Kind::Mjpeg) {
        name = L"MJPEG";
        mjpeg = tolvi::media::MakeMjpegCompressor();
        return mjpeg;
    }
    name = compression.Name;
    capture::TBaseFilter installed;
    installed.SetDisplayName(compression.DisplayName);
    return installed.CreateFilter();
}

}  // namespace

RecordedPictureBranch RenderRecordedPicture(IGraphBuilder* graph, ICaptureGraphBuilder2* builder,
                                            const StreamStart& camera, IBaseFilter* multiplexer,
                                            const Compression& compression, const std::wstring& file) {
    RecordedPictureBranch branch;
    const AM_MEDIA_TYPE* format = camera.Format;
    const bool asItComes = compression.Choice == Compression::Kind::None || (format && ComesCompressed(*format));
    if (asItComes) {
        const HRESULT hr = builder->RenderStream(camera.Category, nullptr, camera.Source, nullptr, multiplexer);
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
        return branch;
    }
    std::wstring name;
    const filterkit::ComPtr<IBaseFilter> compressor = MakeCompressor(compression, name, branch.Mjpeg);
    if (compressor && SUCCEEDED(graph->AddFilter(compressor.Get(), name.c_str()))) {
        if (SUCCEEDED(builder->RenderStream(camera.Category, nullptr, camera.Source, compressor.Get(), multiplexer)))
            return branch;
        graph->RemoveFilter(compressor.Get());
    }
    branch.Mjpeg.Reset();
    const std::wstring formatText = format ? ShortFormatText(*format) : L"of the camera";
    branch.Refused =
        L"Cannot record with the compressor " + name + L": it does not take the picture format " + formatText;
    return branch;
}

bool ComesCompressed(const AM_MEDIA_TYPE& format) {
    if (format.majortype != MEDIATYPE_Video) return false;
    if (format.subtype == MEDIASUBTYPE_MJPG) return true;
    if (format.formattype != FORMAT_VideoInfo || !format.pbFormat || format.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const DWORD coding = reinterpret_cast<const VIDEOINFOHEADER*>(format.pbFormat)->bmiHeader.biCompression;
    // Uncompressed pictures: RGB, and the packed and planar YUV layouts cameras deliver.
    const DWORD uncompressed[] = {BI_RGB,
                                  BI_BITFIELDS,
                                  MAKEFOURCC('Y', 'U', 'Y', '2'),
                                  MAKEFOURCC('Y', 'U', 'Y', 'V'),
                                  MAKEFOURCC('U', 'Y', 'V', 'Y'),
                                  MAKEFOURCC('Y', 'V', 'Y', 'U'),
                                  MAKEFOURCC('Y', 'V', '1', '2'),
                                  MAKEFOURCC('I', '4', '2', '0'),
                                  MAKEFOURCC('I', 'Y', 'U', 'V'),
                                  MAKEFOURCC('N', 'V', '1', '2'),
                                  MAKEFOURCC('Y', '8', '0', '0'),
                                  MAKEFOURCC('G', 'R', 'E', 'Y')};
    for (DWORD value : uncompressed)
        if (coding == value) return false;
    return true;
}

std::wstring ShortFormatText(const AM_MEDIA_TYPE& format) {
    const wchar_t* name = capture::SubTypeName(format.subtype);
    std::wstring text = name ? name : L"UnKnown";
    const BITMAPINFOHEADER* header = nullptr;
    if (format.formattype == FORMAT_VideoInfo && format.pbFormat && format.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(format.pbFormat)->bmiHeader;
    if (format.formattype == FORMAT_VideoInfo2 && format.pbFormat && format.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(format.pbFormat)->bmiHeader;
    if (header) text += L" " + std::to_wstring(header->biWidth) + L"X" + std::to_wstring(std::abs(header->biHeight));
    return text;
}

}  // namespace pipeline
