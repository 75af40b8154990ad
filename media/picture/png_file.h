#pragma once
// A frame written as a picture file: PNG, 24 bits per pixel, at the frame's own size, top row
// first whatever the frame's row order, through the Windows Imaging Component.
#include <string>

#include "picture_layout.h"

namespace tolvi::media {

// Writes frame to path (replacing a file that is there). Raises media::Error
// "Cannot save the picture to <path>: <reason>" when that fails; a file begun is removed.
void WritePictureFile(const std::wstring& path, const CapturedFrame& frame);

// The frame as 24-bit BGR rows, top row first, rows width * 3 bytes long (no padding).
std::vector<std::uint8_t> TopDownBgr24(const CapturedFrame& frame);

}  // namespace tolvi::media
