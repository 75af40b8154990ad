#pragma once
// A frame written as a picture file: PNG, 24 bits per pixel, at the frame's own size, top row
// first whatever the frame's row order, through the Windows Imaging Component.
#include <string>

#include "picture_layout.h"

// Writes frame to path (replacing a file that is there). Raises the error
// "Cannot save the picture to <path>: <reason>" when that fails; a file begun is removed.
void WritePictureFile(const std::wstring& path, const CapturedFrame& frame);

// Raises the error that no frame came from the camera for the picture at path.
[[noreturn]] void ThrowNoPictureFrame(const std::wstring& path);

// The frame as 24-bit BGR rows, top row first, rows width * 3 bytes long (no padding).
std::vector<std::uint8_t> TopDownBgr24(const CapturedFrame& frame);
