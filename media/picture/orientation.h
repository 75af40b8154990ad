#pragma once
// How a camera's picture is turned to correct how the camera is mounted: flipped upside down
// (optionally) and then turned clockwise by a quarter, a half or three quarters, as the viewer
// sees it. The walk works in the picture's own rows (top to bottom), whatever way the rows lie
// in memory, so a bottom-up DIB is turned the same as a top-down one.
//
// A quarter turn swaps the picture's width and height; the result's rows are padded to
// 4 bytes and lie in memory the same way as the source's (bottom-up stays bottom-up). A
// flip and a half turn keep the layout and can be done in place. YUY2 can be flipped and
// turned by a half; a quarter turn is refused (see WhyCannotOrient).
#include <cstdint>
#include <optional>
#include <string_view>

#include "picture_layout.h"

namespace tolvi::media {

enum class Turn { None = 0, Quarter = 90, Half = 180, ThreeQuarters = 270 };

struct Orientation {
    Turn Clockwise = Turn::None;
    bool UpsideDown = false;  // flipped top to bottom, before the turn

    bool IsIdentity() const { return Clockwise == Turn::None && !UpsideDown; }
    // Width and height change places: the frame's type changes.
    bool SwapsSides() const { return Clockwise == Turn::Quarter || Clockwise == Turn::ThreeQuarters; }
    friend bool operator==(const Orientation&, const Orientation&) = default;
};

// The turn of a number of degrees clockwise (0, 90, 180, 270; any multiple of 90, negative
// too); none for another angle.
std::optional<Turn> TurnOfDegrees(int degrees);

// Why a picture of this layout cannot be turned so (YUY2 a quarter: two neighbours in a row
// share their colour, and a quarter turn would put them in one column); none when it can.
std::optional<std::string_view> WhyCannotOrient(const PictureLayout& layout, Orientation orientation);

// The layout of the turned picture: the sides swapped for a quarter turn, rows padded to
// 4 bytes, the source's row order kept.
PictureLayout OrientedLayout(const PictureLayout& source, Orientation orientation);

// Writes the turned picture into target (OrientedLayout(layout, orientation)'s bytes); the
// padding at the end of the target's rows is left as it is. Only for an orientation that
// WhyCannotOrient allows.
void OrientCopy(const std::uint8_t* source, const PictureLayout& layout, std::uint8_t* target, Orientation orientation);
// Turns the picture where it lies; only for an orientation that keeps the sides.
void OrientInPlace(std::uint8_t* frame, const PictureLayout& layout, Orientation orientation);

}  // namespace tolvi::media
