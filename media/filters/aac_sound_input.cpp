#include "aac_sound_input.h"

#include <algorithm>
#include <stdexcept>

namespace tolvi::media {

int AacSampleRateFor(int deviceRate) {
    if (deviceRate == 44100 || deviceRate == 22050 || deviceRate == 11025) return 44100;
    return 48000;
}

AacSoundInput::AacSoundInput(const PcmLayout& device)
    : device_(device), outputRate_(AacSampleRateFor(device.SampleRate)) {
    if (device.SampleRate <= 0 || (device.Channels != 1 && device.Channels != 2) ||
        (device.BitsPerSample != 8 && device.BitsPerSample != 16))
        throw std::invalid_argument("not a PCM layout the AAC encoder can be given");
}

void AacSoundInput::Convert(std::span<const std::uint8_t> bytes, std::vector<std::int16_t>& out) {
    const int channels = device_.Channels;
    const std::size_t frameBytes = std::size_t(channels) * std::size_t(device_.BitsPerSample / 8);
    const std::int64_t frames = std::int64_t(bytes.size() / frameBytes);
    const auto sample = [&](std::int64_t frame, int channel) -> std::int16_t {
        if (frame < 0) return previous_[channel];
        const std::size_t at = std::size_t(frame) * frameBytes;
        if (device_.BitsPerSample == 8) return std::int16_t((int(bytes[at + std::size_t(channel)]) - 128) * 256);
        const std::size_t b = at + std::size_t(channel) * 2;
        return std::int16_t(std::uint16_t(bytes[b]) | std::uint16_t(bytes[b + 1]) << 8);
    };
    if (frames == 0) return;
    if (device_.SampleRate == outputRate_) {
        out.reserve(out.size() + std::size_t(frames * channels));
        for (std::int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) out.push_back(sample(f, c));
        made_ += frames;
    } else {
        // Output frame n lies at input position n * in / out; it is made once the input frame
        // after that position has come.
        const std::int64_t in = device_.SampleRate, outRate = outputRate_;
        const std::int64_t available = inputFrames_ + frames;  // input frames 0 .. available - 1
        for (;;) {
            const std::int64_t scaled = made_ * in;  // position * outRate
            const std::int64_t left = scaled / outRate;
            if (left + 1 >= available) break;
            const std::int64_t fraction = scaled % outRate;
            for (int c = 0; c < channels; ++c) {
                const std::int64_t a = sample(left - inputFrames_, c);  // -1: the piece before's last
                const std::int64_t b = sample(left + 1 - inputFrames_, c);
                out.push_back(std::int16_t(a + (b - a) * fraction / outRate));
            }
            ++made_;
        }
        for (int c = 0; c < channels; ++c) previous_[c] = sample(frames - 1, c);
        inputFrames_ = available;
    }
}

}  // namespace tolvi::media
