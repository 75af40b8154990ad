// Capture commands: Start and Stop of the graph, and the video device and format menus.
#include <string>

#include "check_marks.h"
#include "device_menus.h"
#include "forms/error.h"
#include "main_form.h"
#include "recording_shortfall.h"

namespace app {

namespace {

// The pin whose formats are listed and set: the video device's first output pin (a capture
// card may list an input pin first). A device without one lists no formats.
IPin* PicturePin(const capture::TPinList& pins) { return pins.FirstWithDirection(PINDIR_OUTPUT); }

}  // namespace

// Builds the graph afresh from the chosen devices and formats and runs it (the pipeline's
// Start): the choices are read from the menus, the result shown once the graph runs
// (capture_steps.cpp). A camera listed but not open is refused first; a compressor's refusal is
// reported once Start is done.
void TMainForm::Start1Click(forms::MenuItem&) { Capture.Start(); }

// The graph stopped, released and cleared; a recording's shortfall is said last.
void TMainForm::Stop1Click(forms::MenuItem&) {
    ReportShortfall(Capture.Stop(pipeline::RecordingSession::Ending::Stopped));
}

// Binds the picked camera, lists the formats of its first output pin (the first one checked) and
// leaves the graph released with Start enabled; "Properties..." is enabled when the camera has
// property pages. A camera that cannot be bound is reported with its name and the reason, and
// leaves no camera attached nor checked (main_form_camera.cpp).
void TMainForm::Video1SubClick(forms::MenuItem& sender) { PickVideoDevice(sender, GraphAfterPick::Released); }

// The pick's steps. At the start, where Start follows at once, the graph the pick built is kept
// for it (Start clears it and builds on it) rather than released and built again.
void TMainForm::PickVideoDevice(forms::MenuItem& sender, GraphAfterPick after) {
    Capture.Release(pipeline::RecordingSession::Ending::DevicePicked);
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

    Capture.ShowGraphStopped();
    MoveCheck(*Video1, sender);
    VideoProperties1->SetEnabled(hasPages);
}

// Only recorded: the format is used at the next Start.
void TMainForm::VideoFormats1SubClick(forms::MenuItem& sender) { MoveCheck(*VideoFormats1, sender); }

}  // namespace app
