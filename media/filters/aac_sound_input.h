#pragma once
// The sound an AAC encoder takes, made from what a sound device gives: 16-bit samples at
// 44.1 or 48 kHz, mono or stereo. 8-bit samples are widened; another rate is converted by
// linear interpolation between neighbouring samples (11.025 and 22.05 kHz to 44.1 kHz, every
// other rate to 48 kHz), carried across the pieces so that the output has no seams.
#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::media {

struct PcmLayout {
    int SampleRate = 48000;
    int Channels = 2;        // 1 or 2
    int BitsPerSample = 16;  // 8 (unsigned) or 16 (signed, little-endian)
};

// The rate the encoder is given for a device's rate.
int AacSampleRateFor(int deviceRate);

class AacSoundInput {
public:
    explicit AacSoundInput(const PcmLayout& device);

    int OutputRate() const { return outputRate_; }
    int Channels() const { return device_.Channels; }
    // Whole sample frames of `bytes` converted and appended to `out` (interleaved); a partial
    // frame at the end is ignored.
    void Convert(std::span<const std::uint8_t> bytes, std::vector<std::int16_t>& out);
    // Output sample frames made so far.
    std::int64_t FramesMade() const { return made_; }

private:
    PcmLayout device_;
    int outputRate_;
    // Resampling: output frame n lies at input frame n * deviceRate / outputRate; previous_
    // holds the last input frame of the piece before.
    std::int64_t inputFrames_ = 0;  // input frames seen before the current piece
    std::int64_t made_ = 0;
    std::int16_t previous_[2] = {0, 0};
};

}  // namespace tolvi::media
