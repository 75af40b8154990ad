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
#include "forms/command.h"
#include "media/picture/orientation.h"

namespace app {

class TMainForm;

class PictureOrientation {
public:
    // The choice shown by rotation's items (whose Tags are their degrees) and flip's check mark.
    PictureOrientation(TMainForm& form, forms::Command& rotation, forms::Command& flip)
        : form_(form), rotation_(rotation), flip_(flip) {}
    PictureOrientation(const PictureOrientation&) = delete;
    PictureOrientation& operator=(const PictureOrientation&) = delete;

    // What Start turns the camera's picture by.
    tolvi::media::Orientation Choice() const { return orientation_; }

    // "旋转"'s item picked: its Tag's degrees.
    void PickRotation(const forms::MenuItem& picked);
    // "上下翻转" picked: the flip on or off.
    void ToggleFlip();

private:
    void Show();

    TMainForm& form_;
    forms::Command& rotation_;
    forms::Command& flip_;
    tolvi::media::Orientation orientation_;
};

}  // namespace app
