#include "sound_level.h"

#include <algorithm>
#include <cmath>

namespace tolvi::media {

double PeakToDecibels(double peak) {
    if (!(peak > 0.0)) return kLevelFloorDb;  // silence, and a NaN
    return std::clamp(20.0 * std::log10(peak), kLevelFloorDb, 0.0);
}

PeakWindow::PeakWindow(int bitsPerSample, int blockAlign, std::uint32_t framesPerWindow)
    : bits_(bitsPerSample == 8 ? 8 : 16),
      block_(std::max(1, blockAlign)),
      frames_per_window_(std::max<std::uint32_t>(1, framesPerWindow)) {}

void PeakWindow::Restart() {
    peak_ = 0;
    clipped_ = false;
    frames_ = 0;
    byte_in_frame_ = 0;
}

bool PeakWindow::TakeByte(std::uint8_t byte) {
    const int at = byte_in_frame_;
    if (bits_ == 8) {
        // Unsigned, silence at 128: 0 and 255 are full scale.
        const std::uint32_t magnitude = byte >= 128 ? byte - 128u : 128u - byte;
        peak_ = std::max(peak_, magnitude);
        clipped_ = clipped_ || byte == 0 || byte == 255;
    } else if (at % 2 == 0) {
        low_ = byte;
    } else {
        // Little-endian, signed: -32768 and 32767 are full scale.
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low_ | (byte << 8)));
        const std::uint32_t magnitude = value < 0 ? std::uint32_t(-std::int32_t(value)) : std::uint32_t(value);
        peak_ = std::max(peak_, magnitude);
        clipped_ = clipped_ || value == 32767 || value == -32768;
    }
    if (++byte_in_frame_ < block_) return false;
    byte_in_frame_ = 0;
    if (++frames_ < frames_per_window_) return false;
    const double fullScale = bits_ == 8 ? 128.0 : 32768.0;
    level_ = {PeakToDecibels(peak_ / fullScale), clipped_};
    peak_ = 0;
    clipped_ = false;
    frames_ = 0;
    return true;
}

}  // namespace tolvi::media
