#include "capture_steps.h"

#include "device_menus.h"
#include "forms/error.h"
#include "forms/guard.h"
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
    for (const ChoiceSource& source : choiceSources_) source(choices);
    const pipeline::Started started = form.Pipeline.Start(choices);

    ShowGraph(true);
    form.Commands.SavePicture.SetEnabled(started.FrameOffered);
    form.Timer.SetEnabled(true);
    if (started.CompressorRefused) throw forms::Error(*started.CompressorRefused);
    if (started.OrientationRefused) throw forms::Error(*started.OrientationRefused);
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
    ShowPause();
}

// The commands' state is their main-menu items' state: Stop is offered while a graph runs.
pipeline::Ended CaptureSteps::StopIfOffered() {
    if (!form_.Commands.Stop.Enabled()) return {};
    return Stop(pipeline::RecordingSession::Ending::Stopped);
}

void CaptureSteps::StartIfOffered() {
    if (form_.Commands.Start.Enabled()) Start();
}

void CaptureSteps::Record(const std::wstring& file) {
    form_.Pipeline.Session().AskToRecord(file);
    const pipeline::Ended ended = StopIfOffered();
    StartIfOffered();
    ReportShortfall(ended);
}

void CaptureSteps::EndRecording() {
    const pipeline::Ended ended = StopIfOffered();
    form_.Pipeline.Session().ForgetAskedFile();
    StartIfOffered();
    ReportShortfall(ended);
}

// Stop, then Start, each in both menus; the pause with them.
void CaptureSteps::ShowGraph(bool running) {
    form_.Commands.Stop.SetEnabled(running);
    form_.Commands.Start.SetEnabled(!running);
    ShowPause();
}

// Offered while Stop is, for a recording that can be paused (the pipeline's).
void CaptureSteps::ShowPause() {
    const pipeline::RecordingPause& pause = form_.Pipeline.Pausing();
    const bool offered = form_.Commands.Stop.Enabled() && pause.Offered();
    form_.Commands.PauseCaptureAvi.SetEnabled(offered);
    form_.Commands.PauseCaptureAvi.SetCaption(offered && pause.Paused() ? L"Resume Capture Avi" : L"Pause Capture Avi");
}

void CaptureSteps::EndSession() {
    form_.Timer.SetEnabled(false);
    ShowGraph(false);
    form_.Commands.SavePicture.SetEnabled(false);
    const HRESULT hr = form_.Pipeline.StopAndRelease(pipeline::RecordingSession::Ending::SessionEnded);
    if (FAILED(hr)) forms::ReportUnhandledError(capture::ErrorText(hr));
}

}  // namespace app
