#include "capture_steps.h"

#include "device_menus.h"
#include "forms/error.h"
#include "forms/guard.h"
#include "main_form.h"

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

}  // namespace

// A camera listed but not open is refused first. The command state is set last, so a Start that
// fails leaves it as it was.
void CaptureSteps::Start() {
    TMainForm& form = form_;
    if (NoCameraOpen(form)) throw forms::Error(L"No camera is open: pick one in the Video menu");
    // The formats and the input line the menus check (a greyed picture format is never set).
    pipeline::StartChoices choices;
    if (VideoFormatUsable(*form.VideoFormats1))
        choices.PictureFormat = pipeline::FormatChoice{form.VideoMediaTypes.get(), form.VideoFormats1->Tag()};
    if (form.AudioFormats1->Count() > 0)
        choices.SoundFormat = pipeline::FormatChoice{form.AudioMediaTypes.get(), form.AudioFormats1->Tag()};
    choices.InputLine = form.AudioInputLines1->Count() > 0 ? form.AudioInputLines1->Tag() : -1;
    choices.RecordedPicture = form.CompressorList.Choice().ForRecording();
    const pipeline::Started started = form.Pipeline.Start(choices);

    ShowGraph(true);
    form.Commands.SavePicture.SetEnabled(started.FrameOffered);
    form.Timer.SetEnabled(true);
    if (started.CompressorRefused) throw forms::Error(*started.CompressorRefused);
}

pipeline::Ended CaptureSteps::Stop(pipeline::RecordingSession::Ending how) {
    form_.Timer.SetEnabled(false);
    ShowGraph(false);
    form_.Commands.SavePicture.SetEnabled(false);
    return form_.Pipeline.Stop(how);
}

void CaptureSteps::Release(pipeline::RecordingSession::Ending how) {
    form_.Commands.SavePicture.SetEnabled(false);
    form_.Pipeline.Release(how);
}

// The commands' state is their main-menu items' state: Stop is offered while a graph runs.
pipeline::Ended CaptureSteps::StopIfOffered() {
    if (!form_.Commands.Stop.Enabled()) return {};
    return Stop(pipeline::RecordingSession::Ending::Stopped);
}

void CaptureSteps::StartIfOffered() {
    if (form_.Commands.Start.Enabled()) Start();
}

// Stop, then Start, each in both menus.
void CaptureSteps::ShowGraph(bool running) {
    form_.Commands.Stop.SetEnabled(running);
    form_.Commands.Start.SetEnabled(!running);
}

void CaptureSteps::EndSession() {
    form_.Timer.SetEnabled(false);
    ShowGraph(false);
    form_.Commands.SavePicture.SetEnabled(false);
    const HRESULT hr = form_.Pipeline.StopAndRelease(pipeline::RecordingSession::Ending::SessionEnded);
    if (FAILED(hr)) forms::ReportUnhandledError(capture::ErrorText(hr));
}

}  // namespace app
