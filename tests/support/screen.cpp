#include "screen.h"

#include <cstdlib>

namespace tolvi::test {

ScreenPixels CaptureScreen(const RECT& area) {
    ScreenPixels shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    if (shot.width <= 0 || shot.height <= 0) return shot;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(p, p + static_cast<size_t>(shot.width) * shot.height);
    for (auto& pixel : shot.pixels) pixel &= 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

namespace {
int Level(std::uint32_t pixel) { return (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3; }
}  // namespace

double NonBlackShare(const ScreenPixels& shot) {
    if (shot.pixels.empty()) return 0.0;
    size_t lit = 0;
    for (auto pixel : shot.pixels) lit += Level(pixel) > 24;
    return static_cast<double>(lit) / shot.pixels.size();
}

double ChangedShare(const ScreenPixels& a, const ScreenPixels& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) changed += std::abs(Level(a.pixels[i]) - Level(b.pixels[i])) > 24;
    return static_cast<double>(changed) / a.pixels.size();
}

double MeanLevel(const ScreenPixels& shot) {
    if (shot.pixels.empty()) return 0.0;
    double sum = 0;
    for (auto pixel : shot.pixels) sum += Level(pixel);
    return sum / shot.pixels.size();
}

}  // namespace tolvi::test
