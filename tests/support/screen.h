// Reads back what is on the screen (the X server under Wine) in a rectangle, for checks
// that a video window shows a picture, and compares two such reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace tolvi::test {

struct ScreenPixels {
    LONG width = 0;
    LONG height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top-down
};

ScreenPixels CaptureScreen(const RECT& area);
// Share of pixels (0..1) brighter than near-black.
double NonBlackShare(const ScreenPixels& shot);
// Share of pixels (0..1) that differ between two shots of the same area.
double ChangedShare(const ScreenPixels& a, const ScreenPixels& b);
// Mean of R+G+B over 3.
double MeanLevel(const ScreenPixels& shot);

}  // namespace tolvi::test
