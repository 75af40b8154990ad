#pragma once
// The sound's level as a meter shows it: the peak of a window of PCM sound (8-bit unsigned or
// 16-bit signed, any number of channels), as a fraction of full scale and in decibels, and
// whether a sample of the window stood at full scale (clipped). Pure: no system component.
#include <cstddef>
#include <cstdint>

namespace tolvi::media {

// The meter's range: silence (and anything quieter) shows as the floor, full scale as 0 dB.
inline constexpr double kLevelFloorDb = -60.0;

// 20 log10 of the peak (a fraction of full scale), kept within [kLevelFloorDb, 0].
double PeakToDecibels(double peak);

struct SoundLevel {
    double PeakDb = kLevelFloorDb;
    bool Clipped = false;
};

// Follows the peak of a stream of PCM sound in windows of a number of sample frames, across
// buffers of any size. Feeding allocates nothing.
class PeakWindow {
public:
    // bitsPerSample 8 or 16; blockAlign the bytes of one frame (all channels).
    PeakWindow(int bitsPerSample, int blockAlign, std::uint32_t framesPerWindow);

    // Takes the bytes in order (a frame may be split between two calls); runs done(SoundLevel)
    // for each window completed.
    template <class Done>
    void Feed(const std::uint8_t* data, std::size_t bytes, Done&& done) {
        for (std::size_t i = 0; i < bytes; ++i) {
            if (TakeByte(data[i])) done(Level());
        }
    }
    // Forgets the window begun (the stream starts afresh).
    void Restart();

private:
    // One byte of the stream; true when it completed a window (Level() is the window's).
    bool TakeByte(std::uint8_t byte);
    SoundLevel Level() const { return level_; }

    int bits_;
    int block_;
    std::uint32_t frames_per_window_;
    // Within the window: the largest magnitude (of 128 or 32768), a sample at full scale, the
    // frames and the bytes of the frame so far, the low byte of a 16-bit sample.
    std::uint32_t peak_ = 0;
    bool clipped_ = false;
    std::uint32_t frames_ = 0;
    int byte_in_frame_ = 0;
    std::uint8_t low_ = 0;
    SoundLevel level_;
};

}  // namespace tolvi::media
