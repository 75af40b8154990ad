// Sound to AAC-LC through the system's encoder transform: 16-bit PCM in (44.1 or 48 kHz,
// mono or stereo), raw AAC frames out, the decoder configuration (AudioSpecificConfig) for
// the file's sample entry taken from the output type's user data.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolvi::mf {

struct AacFrame {
    std::int64_t Time = 0;  // 100-nanosecond units from the first sample given
    std::vector<std::uint8_t> Data;
};

class AacEncoder {
public:
    // Throws media::Error when the system has no Media Foundation or no encoder takes the format.
    AacEncoder(int sampleRate, int channels);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Interleaved samples that follow those given before; returns the frames finished meanwhile.
    std::vector<AacFrame> Encode(std::span<const std::int16_t> samples);
    // The frames still held.
    std::vector<AacFrame> Finish();

    const std::vector<std::uint8_t>& AudioSpecificConfig() const { return audioSpecificConfig_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    int sampleRate_;
    int channels_;
    std::int64_t samplesGiven_ = 0;  // a channel's samples
    std::vector<std::uint8_t> audioSpecificConfig_;
};

}  // namespace tolvi::mf
