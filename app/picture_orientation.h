#pragma once
// "旋转" (rotation: 0°, 90°, 180° or 270° clockwise, a choice) and "上下翻转" (upside down), beside
// "镜像" in the context menu. They correct how the camera is mounted, so unlike the mirror they
// apply to everything the graph gives: the preview, recordings (raw and compressed) and saved
// pictures (pipeline/oriented_streams.h); a quarter turn swaps the recorded frame's width and
// height, and the picture keeps its shape in the picture area. The choice lasts across Start,
// Stop and device and format picks: every Start takes it.
//
// A pick shows at once. A flip or a half turn is taken by the running graph from its next
// frame; one that the graph cannot take (the frame's sides would swap, or it was built unturned)
// builds the preview again. A recording under way is never cut by a pick nor changes its frame's
// size: it goes on as it was built, and the next Start takes the pick.
//
// The items are the form description's rows of this feature, bound to its commands and handlers;
// the form keeps no field for them.
#include "forms/command.h"
#include "media/picture/orientation.h"

namespace app {

class TMainForm;

class PictureOrientation {
public:
    // Every Start of the form's capture steps takes the choice from now on.
    explicit PictureOrientation(TMainForm& form);
    PictureOrientation(const PictureOrientation&) = delete;
    PictureOrientation& operator=(const PictureOrientation&) = delete;

    // The commands of the rows: "旋转"'s choice (its items' Tags are their degrees) and
    // "上下翻转"'s check.
    forms::Command& Rotation() { return rotation_; }
    forms::Command& Flip() { return flip_; }

    // What Start turns the camera's picture by.
    tolvi::media::Orientation Choice() const { return orientation_; }

    // The rows' handlers: "旋转"'s item picked (its Tag's degrees); "上下翻转" picked (the flip on
    // or off).
    void RotationClick(forms::MenuItem& sender);
    void FlipVertical1Click(forms::MenuItem& sender);

private:
    void Show();

    TMainForm& form_;
    forms::Command rotation_;
    forms::Command flip_;
    tolvi::media::Orientation orientation_;
};

}  // namespace app
