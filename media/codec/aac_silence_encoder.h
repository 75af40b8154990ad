// An AAC-LC encoder that codes silence: whatever sound it is given, each frame of 1024
// samples a channel becomes a raw data block whose channels carry no spectral lines, which
// every decoder turns into 1024 samples of silence. The frames are those of a real
// recording, of the right number and length, so the timing of a file holds; the sound itself
// is not kept. Mono (one single channel element) or stereo (one channel pair element).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::codec {

class AacSilenceEncoder {
public:
    static constexpr int kFrameSamples = 1024;  // a channel's samples in one frame

    // A sampling rate of the standard's table (96000 ... 7350) and one or two channels;
    // throws std::invalid_argument for others.
    AacSilenceEncoder(int sampleRate, int channels);

    // The AudioSpecificConfig of the stream (object type AAC LC), as an MP4 file's
    // decoder configuration carries it.
    std::vector<std::uint8_t> AudioSpecificConfig() const;

    // Takes interleaved 16-bit samples and gives a raw data block (no ADTS header) for every
    // 1024 samples a channel that are now complete.
    std::vector<std::vector<std::uint8_t>> Push(std::span<const std::int16_t> samples);

    // The samples still held, padded to a whole frame; none when none are held.
    std::vector<std::vector<std::uint8_t>> Flush();

    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

private:
    std::vector<std::uint8_t> SilentFrame() const;

    int sampleRate_;
    int channels_;
    int frequencyIndex_;
    std::int64_t heldSamples_ = 0;  // interleaved samples not yet in a frame
};

}  // namespace tolvi::codec
