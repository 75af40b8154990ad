// The cameras' picture: colour bars with a black bar sweeping across them, and above them a
// band of 16 black/white blocks that spell the frame number in binary (most significant bit
// on the left, white = 1), big enough to survive YUY2 and scaling. Readers sample the centre
// of each block (see ReadFrameNumber and tests/support/avi_check.py).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace tolvi::devices {

constexpr int kFrameNumberBits = 16;

struct PictureLayout {
    LONG width;
    LONG height;
    GUID subtype;  // MEDIASUBTYPE_RGB24, _RGB32 (bottom-up) or _YUY2 (top-down)
    LONG stride;   // bytes per row in the buffer
};

// Draws frame number frameNumber (taken modulo 2^16 in the band) into buffer.
void DrawTestPicture(const PictureLayout& layout, std::uint32_t frameNumber, BYTE* buffer);

// Adds what a real sensor's picture has to a drawn one, below the code band: fine detail that
// stays (a texture fixed to the picture) and noise that changes with every frame. What it adds
// is made once for each size of picture, so a frame costs one addition a byte.
void AddSensorDetail(const PictureLayout& layout, std::uint32_t frameNumber, BYTE* buffer);

// Reads the number back from a top-down RGB24 picture (R, G, B byte order per pixel, as
// ffmpeg's rgb24); nullopt when a block is neither clearly black nor clearly white.
std::optional<std::uint32_t> ReadFrameNumber(const BYTE* rgbTopDown, LONG width, LONG height, LONG stride);

// Where the band and the sweeping bar are, in picture rows/columns (top-down).
LONG CodeBandHeight(LONG height);
LONG SweepBarX(LONG width, std::uint32_t frameNumber);

}  // namespace tolvi::devices
