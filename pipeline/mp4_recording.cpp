#include "mp4_recording.h"

#include "media/mf/h264_encoder.h"
#include "media/picture/picture_layout.h"
#include "recorded_picture.h"
#include "recording_file.h"

namespace pipeline {

namespace {

// Fragments of about a second: a recording whose process dies loses at most the last one.
constexpr REFERENCE_TIME kFragmentDuration = 10'000'000;

}  // namespace

bool CanRecordMp4() { return tolvi::mf::CanCreateH264Encoder(); }

filterkit::ComPtr<tolvi::media::Mp4Recorder> AddMp4Recorder(IGraphBuilder* graph, const std::wstring& file) {
    tolvi::media::Mp4RecorderSettings settings;
    settings.Path = file;
    settings.FragmentDuration = kFragmentDuration;
    auto recorder = tolvi::media::MakeMp4Recorder(settings);
    if (!recorder) ThrowRecordingNotSetUp(file, E_OUTOFMEMORY);
    const HRESULT hr = graph->AddFilter(recorder.Get(), L"MP4 Recorder");
    if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    return recorder;
}

std::optional<std::wstring> RenderMp4Picture(ICaptureGraphBuilder2* builder, const StreamStart& camera,
                                             tolvi::media::Mp4Recorder& recorder, const std::wstring& file) {
    const AM_MEDIA_TYPE* format = camera.Format;
    const BITMAPINFOHEADER* header = format ? tolvi::media::PictureHeaderOf(*format) : nullptr;
    const bool encoderTakesIt =
        header ? tolvi::mf::CanCreateH264Encoder(header->biWidth, std::abs(header->biHeight)) : CanRecordMp4();
    if (!encoderTakesIt) {
        const std::wstring formatText = format ? ShortFormatText(*format) : L"of the camera";
        return L"Cannot record as MP4 (H.264): no H.264 encoder of this system takes the picture format " + formatText;
    }
    const HRESULT hr = builder->RenderStream(camera.Category, nullptr, camera.Source, nullptr, &recorder);
    if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    return std::nullopt;
}

}  // namespace pipeline
