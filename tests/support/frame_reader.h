// Reads the frame number the virtual cameras write into their picture, from a sample's
// bytes in any of the camera formats (RGB24, RGB32 bottom-up; YUY2 top-down; MJPG, decoded
// through the imaging component on a thread that joined COM).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvi::test {

// The picture as top-down RGB24 (R, G, B per pixel); empty when the type is not one of ours.
std::vector<BYTE> ToTopDownRgb(const AM_MEDIA_TYPE& mt, const BYTE* data, long length);
std::optional<std::uint32_t> FrameNumberOf(const AM_MEDIA_TYPE& mt, const BYTE* data, long length);
// The frame number in 24-bit BGR rows, top row first, width * 3 bytes each (a picture file's rows).
std::optional<std::uint32_t> FrameNumberOfBgrRows(std::vector<BYTE> bgr, LONG width, LONG height);

}  // namespace tolvi::test
