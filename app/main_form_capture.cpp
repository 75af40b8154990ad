// Capture commands: Start and Stop of the graph, and the video device and format menus.
#include <string>

#include "check_marks.h"
#include "device_menus.h"
#include "forms/error.h"
#include "main_form.h"
#include "recording_shortfall.h"

namespace app {

namespace {

// Cameras are listed but none is attached (the last pick failed): Start refuses.
bool NoCameraOpen(const TMainForm& form) {
    return DeviceItemCount(*form.Video1, *form.N18) > 0 && !form.Pipeline.CameraAttached();
}

// The checked format may be set: an empty menu has none, a greyed one is never set. A Tag that
// names no item is left for Start to fail on, as it always has.
bool VideoFormatUsable(const forms::MenuItem& videoFormats) {
    const int tag = videoFormats.Tag();
    if (videoFormats.Count() == 0) return false;
    return tag < 0 || tag >= videoFormats.Count() || videoFormats.Item(tag).Enabled();
}

// The pin whose formats are listed and set: the video device's first output pin (a capture
// card may list an input pin first). A device without one lists no formats.
IPin* PicturePin(const capture::TPinList& pins) { return pins.FirstWithDirection(PINDIR_OUTPUT); }

}  // namespace

// Builds the graph afresh from the chosen devices and formats and runs it (the pipeline's
// Start): the choices are read from the menus, the result shown once the graph runs. A camera
// listed but not open is refused first. The command state is set last, so a Start that fails
// leaves it as it was; a compressor's refusal is reported once Start is done.
void TMainForm::Start1Click(forms::MenuItem&) { StartGraph(); }

void TMainForm::StartGraph() {
    if (NoCameraOpen(*this)) throw forms::Error(L"No camera is open: pick one in the Video menu");
    // The formats and the input line the menus check (a greyed picture format is never set).
    pipeline::StartChoices choices;
    if (VideoFormatUsable(*VideoFormats1))
        choices.PictureFormat = pipeline::FormatChoice{VideoMediaTypes.get(), VideoFormats1->Tag()};
    if (AudioFormats1->Count() > 0)
        choices.SoundFormat = pipeline::FormatChoice{AudioMediaTypes.get(), AudioFormats1->Tag()};
    choices.InputLine = AudioInputLines1->Count() > 0 ? AudioInputLines1->Tag() : -1;
    choices.RecordedPicture = Compression.ForRecording();
    const pipeline::Started started = Pipeline.Start(choices);

    SetCaptureCommands(GraphState::Running);
    Commands.SavePicture.SetEnabled(started.FrameOffered);
    Timer.SetEnabled(true);
    if (started.CompressorRefused) throw forms::Error(*started.CompressorRefused);
}

void TMainForm::Stop1Click(forms::MenuItem&) {
    ReportShortfall(StopGraph(pipeline::RecordingSession::Ending::Stopped));
}

// Stop, then Start, each in both menus.
void TMainForm::SetCaptureCommands(GraphState graph) {
    const bool running = graph == GraphState::Running;
    Commands.Stop.SetEnabled(running);
    Commands.Start.SetEnabled(!running);
}

// The command state first, then the graph: stopped (a recording first ends its streams, so the
// file holds every frame it was given), released, cleared.
pipeline::Ended TMainForm::StopGraph(pipeline::RecordingSession::Ending how) {
    Timer.SetEnabled(false);
    SetCaptureCommands(GraphState::Stopped);
    Commands.SavePicture.SetEnabled(false);
    return Pipeline.Stop(how);
}

void TMainForm::ReleaseGraph(pipeline::RecordingSession::Ending how) {
    Commands.SavePicture.SetEnabled(false);
    Pipeline.Release(how);
}

// Binds the picked camera, lists the formats of its first output pin (the first one checked) and
// leaves the graph released with Start enabled; "Properties..." is enabled when the camera has
// property pages. A camera that cannot be bound is reported with its name and the reason, and
// leaves no camera attached nor checked (main_form_camera.cpp).
void TMainForm::Video1SubClick(forms::MenuItem& sender) { PickVideoDevice(sender, GraphAfterPick::Released); }

// The pick's steps. At the start, where Start follows at once, the graph the pick built is kept
// for it (Start clears it and builds on it) rather than released and built again.
void TMainForm::PickVideoDevice(forms::MenuItem& sender, GraphAfterPick after) {
    ReleaseGraph(pipeline::RecordingSession::Ending::DevicePicked);
    SysDevEnum->SelectCategory(CLSID_VideoInputDeviceCategory);
    Pipeline.ChooseCamera(SysDevEnum->GetMoniker(sender.Tag()).Get());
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

}  // namespace app
