// Capture commands: Start and Stop of the graph, and the video device and format menus.
#include <string>

#include "check_marks.h"
#include "forms/error.h"
#include "main_form.h"
#include "recording_file.h"
#include "recording_sound.h"

namespace {

bool AttachedTo(const capture::TFilter& source, const capture::TFilterGraph& graph) {
    return source.FilterGraph() == &graph;
}

// Every output pin of the audio source gets the chosen sound format (none when the format menu
// is empty); of the input pins that remain, the chosen line is switched on (none at -1).
void SetSoundFormatAndInputLine(IBaseFilter* audioSource, const forms::MenuItem& formats,
                                capture::TEnumMediaType& formatList, const forms::MenuItem& inputLines) {
    capture::TPinList pins(audioSource);
    int i = 0;
    while (i < pins.Count()) {
        if (pins.Direction(i) == PINDIR_OUTPUT) {
            if (formats.Count() > 0)
                capture::QueryInterface<IAMStreamConfig>(pins.Items(i), IID_IAMStreamConfig)
                    ->SetFormat(formatList.Items(formats.Tag()));
            pins.Delete(i);
        } else {
            ++i;
        }
    }
    if (inputLines.Count() > 0 && inputLines.Tag() >= 0)
        capture::QueryInterface<IAMAudioInputMixer>(pins.Items(inputLines.Tag()), IID_IAMAudioInputMixer)
            ->put_Enable(TRUE);
}

// The pin whose formats are listed and set: the video device's first output pin (a capture
// card may list an input pin first). A device without one lists no formats.
IPin* PicturePin(const capture::TPinList& pins) { return pins.FirstWithDirection(PINDIR_OUTPUT); }

// The chosen picture format on the video source's first output pin.
void SetPictureFormat(IBaseFilter* videoSource, const forms::MenuItem& formats, capture::TEnumMediaType& formatList) {
    capture::TPinList pins(videoSource);
    if (formats.Count() > 0)
        capture::QueryInterface<IAMStreamConfig>(PicturePin(pins), IID_IAMStreamConfig)
            ->SetFormat(formatList.Items(formats.Tag()));
}

}  // namespace

// Builds the graph afresh from the chosen devices and formats: formats first, while the pins
// are unconnected, then the file output, the preview stream, the streams to record; runs it.
// The preview is left out when it cannot be built; the file output and the streams into it
// must be built, or the Start fails with the path and the reason. A recording with nothing to
// record (no camera, no sound) is refused before anything is built. The command state is set
// last, so a Start that fails leaves it as it was.
void TMainForm::Start1Click(forms::MenuItem&) {
    if (NoCameraOpen()) throw forms::Error(L"No camera is open: pick one in the Video menu");
    const std::wstring& file = Session.AskedFile();
    const bool recording = !file.empty();
    if (recording && !AttachedTo(VideoSourceFilter, CaptureGraph) && !AttachedTo(AudioSourceFilter, CaptureGraph))
        ThrowNothingToRecord(file);

    CaptureGraph.ClearGraph();
    CaptureGraph.SetActive(true);
    Session.StartBegins();
    if (AttachedTo(AudioSourceFilter, CaptureGraph))
        SetSoundFormatAndInputLine(AudioSourceFilter.QueryBaseFilter(), *AudioFormats1, *AudioMediaTypes,
                                   *AudioInputLines1);
    if (AttachedTo(VideoSourceFilter, CaptureGraph) && VideoFormatUsable())
        SetPictureFormat(VideoSourceFilter.QueryBaseFilter(), *VideoFormats1, *VideoMediaTypes);

    ICaptureGraphBuilder2* builder = CaptureGraph.CaptureGraphBuilder();
    capture::FileOutput output;
    // A recording that cannot be set up is reported (with the path and the reason) rather
    // than run as a graph that writes nothing.
    if (recording) {
        CheckRecordingFileCanBeWritten(file);
        const HRESULT hr =
            capture::SetOutputFileName(builder, MEDIASUBTYPE_Avi, file.c_str(), output, capture::FileMode::Overwrite);
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    }
    if (VideoSourceFilter.BaseFilter.HasData()) {
        IBaseFilter* source = VideoSourceFilter.QueryBaseFilter();
        IBaseFilter* renderer = VideoRenderer.QueryBaseFilter();
        Mirror.RenderPreview(CaptureGraph.GraphBuilder(), builder, source, renderer);
    }
    // A compressor that refuses the picture leaves the recording out: the preview goes on, and
    // the refusal is reported once Start is done.
    std::optional<std::wstring> refused;
    if (recording && AttachedTo(VideoSourceFilter, CaptureGraph))
        refused = RenderRecordedPicture(builder, output, file);
    if (refused) LeaveRecordingOut(output);
    if (recording && !refused && AttachedTo(AudioSourceFilter, CaptureGraph)) {
        const HRESULT hr =
            RenderSoundIntoRecording(builder, AudioSourceFilter.QueryBaseFilter(), output.Multiplexer.Get());
        if (FAILED(hr)) ThrowRecordingNotSetUp(file, hr);
    }
    CaptureGraph.Run();
    Session.Started();

    SetCaptureCommands(GraphState::Running);
    EnableSavePicture(Mirror.Filter() && Mirror.Filter()->InStream());
    Timer.SetEnabled(true);
    if (refused) throw forms::Error(*refused);
}

void TMainForm::Stop1Click(forms::MenuItem&) { StopGraph(RecordingSession::Ending::Stopped); }

// Stop, then Start, each in both menus.
void TMainForm::SetCaptureCommands(GraphState graph) {
    const bool running = graph == GraphState::Running;
    StopCommand.SetEnabled(running);
    StartCommand.SetEnabled(!running);
}

// The command state first, then the graph: stopped, released, cleared.
void TMainForm::StopGraph(RecordingSession::Ending how) {
    Timer.SetEnabled(false);
    SetCaptureCommands(GraphState::Stopped);
    CaptureGraph.Stop();
    ReleaseGraph(how);
    CaptureGraph.ClearGraph();
}

void TMainForm::ReleaseGraph(RecordingSession::Ending how) {
    EnableSavePicture(false);
    CaptureGraph.SetActive(false);
    Mirror.GraphReleased();
    Session.Ended(how);
}

// Binds the picked camera, lists the formats of its first output pin (the first one checked) and
// leaves the graph released with Start enabled; "Properties..." is enabled when the camera has
// property pages. A camera that cannot be bound is reported with its name and the reason, and
// leaves no camera attached nor checked (main_form_camera.cpp).
void TMainForm::Video1SubClick(forms::MenuItem& sender) { PickVideoDevice(sender, GraphAfterPick::Released); }

// The pick's steps. At the start, where Start follows at once, the graph the pick built is kept
// for it (Start clears it and builds on it) rather than released and built again.
void TMainForm::PickVideoDevice(forms::MenuItem& sender, GraphAfterPick after) {
    ReleaseGraph(RecordingSession::Ending::DevicePicked);
    SysDevEnum->SelectCategory(CLSID_VideoInputDeviceCategory);
    VideoSourceFilter.BaseFilter.SetMoniker(SysDevEnum->GetMoniker(sender.Tag()).Get());
    VideoSourceFilter.SetFilterGraph(&CaptureGraph);
    CaptureGraph.SetActive(true);
    if (!VideoSourceFilter.HasFilterInstance()) CameraNotOpened(sender);
    bool hasPages = false;
    {
        capture::TPinList pins(VideoSourceFilter.QueryBaseFilter());
        hasPages = capture::HasPropertyPages(VideoSourceFilter.QueryBaseFilter());
        VideoMediaTypes->LoadFromPin(PicturePin(pins));
        ListVideoFormats();
        if (after == GraphAfterPick::Released) CaptureGraph.SetActive(false);
    }  // the pin list is freed here, after the graph

    SetCaptureCommands(GraphState::Stopped);
    MoveCheck(*Video1, sender);
    VideoProperties1->SetEnabled(hasPages);
}

// Only recorded: the format is used at the next Start.
void TMainForm::VideoFormats1SubClick(forms::MenuItem& sender) { MoveCheck(*VideoFormats1, sender); }
