#pragma once
// Mirrors a frame left to right, row by row, in one pass: in place, or while copying it into
// another buffer of the same layout. A YUY2 row is a run of macropixels (Y0 U Y1 V, two pixels
// sharing their colour): the macropixels change places and each one's two Y values swap.
#include <cstdint>

#include "picture_layout.h"

namespace tolvi::media {

void MirrorInPlace(std::uint8_t* frame, const PictureLayout& layout);
void MirrorCopy(const std::uint8_t* source, std::uint8_t* target, const PictureLayout& layout);

}  // namespace tolvi::media
