#include "picture_orientation.h"

#include "main_form.h"

namespace app {

void PictureOrientation::PickRotation(const forms::MenuItem& picked) {
    const auto turn = tolvi::media::TurnOfDegrees(picked.Tag());
    if (!turn) return;
    orientation_.Clockwise = *turn;
    rotation_.CheckChoice(picked);
    Show();
}

void PictureOrientation::ToggleFlip() {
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

// The handlers of the form description's rows: the items run the feature.
void TMainForm::RotationClick(forms::MenuItem& sender) { Orientation.PickRotation(sender); }
void TMainForm::FlipVertical1Click(forms::MenuItem&) { Orientation.ToggleFlip(); }

}  // namespace app
