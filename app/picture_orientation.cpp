#include "picture_orientation.h"

#include "main_form.h"

namespace app {

PictureOrientation::PictureOrientation(TMainForm& form) : form_(form) {
    form.Capture.TakeChoice([this](pipeline::StartChoices& choices) { choices.Orientation = orientation_; });
}

void PictureOrientation::RotationClick(forms::MenuItem& sender) {
    const auto turn = tolvi::media::TurnOfDegrees(sender.Tag());
    if (!turn) return;
    orientation_.Clockwise = *turn;
    rotation_.CheckChoice(sender);
    Show();
}

void PictureOrientation::FlipVertical1Click(forms::MenuItem&) {
    orientation_.UpsideDown = !orientation_.UpsideDown;
    flip_.SetChecked(orientation_.UpsideDown);
    Show();
}

void PictureOrientation::Show() {
    if (form_.Pipeline.Reorient(orientation_)) return;
    if (form_.Pipeline.Session().Current() != pipeline::RecordingSession::State::Previewing) return;
    form_.Capture.StopIfOffered();
    form_.Capture.StartIfOffered();
}

}  // namespace app
