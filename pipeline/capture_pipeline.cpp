#include "capture_pipeline.h"

#include <string>

#include "capture/errors.h"
#include "capture/pin_list.h"
#include "capture/stream_ending.h"
#include "mp4_recording.h"
#include "recorded_picture.h"
#include "recording_file.h"
#include "recording_sound.h"

namespace pipeline {

namespace {

void RemoveFromGraph(IGraphBuilder* graph, IUnknown* filter) {
    filterkit::ComPtr<IBaseFilter> base;
    if (filter && SUCCEEDED(filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(base.GetAddressOf()))))
        graph->RemoveFilter(base.Get());
}

const AM_MEDIA_TYPE* ChosenType(const std::optional<FormatChoice>& format) {
    return format && format->List ? format->List->Items(format->Index) : nullptr;
}

}  // namespace

CapturePipeline::CapturePipeline() { renderer_.SetFilterGraph(&graph_); }

void CapturePipeline::ChooseCamera(IMoniker* device) {
    camera_.BaseFilter.SetMoniker(device);
    camera_.SetFilterGraph(&graph_);
}

void CapturePipeline::ChooseSound(IMoniker* device) {
    sound_.BaseFilter.SetMoniker(device);
    sound_.SetFilterGraph(&graph_);
}

void CapturePipeline::DropCamera() {
    camera_.SetFilterGraph(nullptr);
    camera_.BaseFilter.SetMoniker(nullptr);
}

void CapturePipeline::DropSound() {
    sound_.SetFilterGraph(nullptr);
    sound_.BaseFilter.SetMoniker(nullptr);
}

Started CapturePipeline::Start(const StartChoices& choices) {
    const std::wstring file = session_.AskedFile();
    const bool recording = !file.empty();
    const bool mp4 = recording && choices.RecordedPicture.Choice == Compression::Kind::Mp4;
    if (recording && !CameraAttached() && !SoundAttached()) ThrowNothingToRecord(file);

    graph_.ClearGraph();
    graph_.SetActive(true);
    session_.StartBegins();
    compressor_.Reset();
    mp4_.Reset();
    multiplexer_.Reset();
    pause_.Forget();
    soundMeter_.GraphReleased();
    if (SoundAttached()) SetSoundFormatAndInputLine(choices);
    if (CameraAttached() && choices.PictureFormat) SetPictureFormat(*choices.PictureFormat);

    ICaptureGraphBuilder2* builder = graph_.CaptureGraphBuilder();
    capture::FileOutput output;
    // A recording that cannot be set up is reported (with the path and the reason) rather
    // than run as a graph that writes nothing.
    if (mp4) {
        CheckRecordingFileCanBeWritten(file);
        mp4_ = AddMp4Recorder(graph_.GraphBuilder(), file);
        output.Multiplexer = mp4_;
    } else if (recording) {
        CheckRecordingFileCanBeWritten(file);
        const HRESULT hr =
            capture::SetOutputFileName(builder, MEDIASUBTYPE_Avi, file.c_str(), output, capture::FileMode::Overwrite);
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    }
    IBaseFilter* soundBranch = nullptr;
    if (SoundAttached() && sound_.HasFilterInstance())
        soundBranch = soundMeter_.Insert(graph_.GraphBuilder(), builder, sound_.QueryBaseFilter());
    orientation_.GraphReleased();
    renderer_.KeepPictureAspect(!choices.Orientation.IsIdentity());
    if (camera_.BaseFilter.HasData())
        mirror_.RenderPreview(
            graph_.GraphBuilder(), builder,
            orientation_.Begin(graph_.GraphBuilder(), builder, camera_.QueryBaseFilter(), PIN_CATEGORY_PREVIEW,
                               choices.Orientation, ChosenType(choices.PictureFormat)),
            renderer_.QueryBaseFilter());
    // A compressor that refuses the picture leaves the recording out: the preview goes on, and
    // the refusal is reported.
    Started started;
    if (mp4 && CameraAttached()) {
        started.CompressorRefused = RenderMp4Picture(
            builder,
            orientation_.Begin(graph_.GraphBuilder(), builder, camera_.QueryBaseFilter(), PIN_CATEGORY_CAPTURE,
                               choices.Orientation, ChosenType(choices.PictureFormat)),
            *mp4_.Get(), file);
    } else if (recording && CameraAttached()) {
        RecordedPictureBranch picture = RenderRecordedPicture(
            graph_.GraphBuilder(), builder,
            orientation_.Begin(graph_.GraphBuilder(), builder, camera_.QueryBaseFilter(), PIN_CATEGORY_CAPTURE,
                               choices.Orientation, ChosenType(choices.PictureFormat)),
            output.Multiplexer.Get(), choices.RecordedPicture, file);
        compressor_ = std::move(picture.Mjpeg);
        started.CompressorRefused = std::move(picture.Refused);
    }
    if (started.CompressorRefused) LeaveRecordingOut(output);
    if (recording && !started.CompressorRefused && SoundAttached()) {
        const HRESULT hr = RenderSoundIntoRecording(builder, soundBranch ? soundBranch : sound_.QueryBaseFilter(),
                                                    output.Multiplexer.Get());
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    }
    if (recording && !started.CompressorRefused) multiplexer_ = output.Multiplexer;
    if (multiplexer_) pause_.PlaceGates(graph_.GraphBuilder(), multiplexer_.Get());
    graph_.Run();
    session_.Started();

    started.RecordingFile = session_.RecordingFile();
    started.FrameOffered = mirror_.Filter() && mirror_.Filter()->InStream();
    started.OrientationRefused = orientation_.Refusal();
    return started;
}

Ended CapturePipeline::Stop(RecordingSession::Ending how) {
    Ended ended = Release(how);
    graph_.ClearGraph();
    return ended;
}

Ended CapturePipeline::Release(RecordingSession::Ending how) {
    const bool recording = session_.Current() == RecordingSession::State::Recording;
    Ended ended;
    ended.Shortfall = StopGraph(how);
    if (compressor_) ended.FramesDropped = compressor_->DroppedFrames();
    if (mp4_) ended.FramesDropped = mp4_->DroppedFrames();
    graph_.SetActive(false);
    compressor_.Reset();
    mp4_.Reset();
    multiplexer_.Reset();
    pause_.Forget();
    mirror_.GraphReleased();
    soundMeter_.GraphReleased();
    orientation_.GraphReleased();
    session_.Ended(how);
    if (recording) ended.FinishedFile = session_.FinishedFile();
    return ended;
}

HRESULT CapturePipeline::StopAndRelease(RecordingSession::Ending how) noexcept {
    if (session_.Current() == RecordingSession::State::Recording) {
        try {
            EndRecordingStreams();
        } catch (const std::exception&) {
            // The graph is stopped and released below whatever came of the ending.
        }
    }
    const HRESULT hr = graph_.StopAndRelease();
    compressor_.Reset();
    mp4_.Reset();
    multiplexer_.Reset();
    pause_.Forget();
    mirror_.GraphReleased();
    soundMeter_.GraphReleased();
    orientation_.GraphReleased();
    session_.Ended(how);
    return hr;
}

std::optional<LONGLONG> CapturePipeline::RunningTime() const {
    if (!session_.HoldsGraph()) return std::nullopt;
    LONGLONG position = 0;
    graph_.MediaSeeking()->GetCurrentPosition(&position);
    return position - pause_.PausedSoFar();
}

std::optional<std::wstring> CapturePipeline::StopGraph(RecordingSession::Ending how) {
    if (!graph_.Active()) return std::nullopt;
    // A fault (a device lost, a failed write) stops at once: its streams cannot be waited for.
    if (session_.Current() == RecordingSession::State::Recording && how != RecordingSession::Ending::GraphError)
        return EndRecordingStreams();
    graph_.Stop();
    return std::nullopt;
}

// Both capture streams end at one stream time, the compressor's queue drains and the end of
// stream reaches the multiplexer, then the graph stops (capture/stream_ending.h): the file holds
// every frame the devices delivered before that time. What a bounded wait could not bring in
// is counted and said.
std::optional<std::wstring> CapturePipeline::EndRecordingStreams() {
    std::vector<IBaseFilter*> sources;
    if (CameraAttached()) sources.push_back(camera_.QueryBaseFilter());
    if (SoundAttached()) sources.push_back(sound_.QueryBaseFilter());
    capture::EndingOptions options;
    if (compressor_)
        options.LossCounters.push_back([compressor = compressor_.Get()] { return compressor->DroppedFrames(); });
    options.MultiplexerStopTime = [this](REFERENCE_TIME stop) { return pause_.MultiplexerStop(stop); };
    if (mp4_) options.LossCounters.push_back([recorder = mp4_.Get()] { return recorder->DroppedFrames(); });
    const capture::RecordingEnding ending = capture::EndRecording(graph_.GraphBuilder(), graph_.CaptureGraphBuilder(),
                                                                  multiplexer_.Get(), sources, options);
    capture::Check(ending.StopResult);
    if (ending.Result == capture::RecordingEnding::Outcome::NotRunning) return std::nullopt;
    if (ending.Clean() && ending.LostAtStop == 0) return std::nullopt;
    return L"The recording " + session_.RecordingFile() + L" ended without all it was given: " +
           capture::DescribeEnding(ending);
}

// Every output pin of the sound device gets the chosen format (none when no format is chosen);
// of the input pins that remain, the chosen line is switched on (none at -1).
void CapturePipeline::SetSoundFormatAndInputLine(const StartChoices& choices) {
    capture::TPinList pins(sound_.QueryBaseFilter());
    int i = 0;
    while (i < pins.Count()) {
        if (pins.Direction(i) == PINDIR_OUTPUT) {
            if (choices.SoundFormat)
                capture::QueryInterface<IAMStreamConfig>(pins.Items(i), IID_IAMStreamConfig)
                    ->SetFormat(choices.SoundFormat->List->Items(choices.SoundFormat->Index));
            pins.Delete(i);
        } else {
            ++i;
        }
    }
    if (choices.InputLine >= 0)
        capture::QueryInterface<IAMAudioInputMixer>(pins.Items(choices.InputLine), IID_IAMAudioInputMixer)
            ->put_Enable(TRUE);
}

// The chosen picture format on the camera's first output pin (a capture card may list an input
// pin first), the pin whose formats the choice is one of.
void CapturePipeline::SetPictureFormat(const FormatChoice& format) {
    capture::TPinList pins(camera_.QueryBaseFilter());
    capture::QueryInterface<IAMStreamConfig>(pins.FirstWithDirection(PINDIR_OUTPUT), IID_IAMStreamConfig)
        ->SetFormat(format.List->Items(format.Index));
}

// A recording whose picture a compressor refused is left out: the file output and the filter that
// turned its picture go from the graph (no file is made), the file asked for is forgotten, and
// Start goes on as a preview.
void CapturePipeline::LeaveRecordingOut(capture::FileOutput& output) {
    IGraphBuilder* graph = graph_.GraphBuilder();
    RemoveFromGraph(graph, output.Sink.Get());
    RemoveFromGraph(graph, output.Multiplexer.Get());
    orientation_.LeaveCaptureOut(graph);
    output = {};
    compressor_.Reset();
    mp4_.Reset();
    session_.ForgetAskedFile();
}

}  // namespace pipeline
