#include "aac_silence_encoder.h"

#include <stdexcept>

#include "bit_writer.h"

namespace tolvi::codec {
namespace {

constexpr int kSamplingFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
constexpr std::uint32_t kObjectTypeAacLc = 2;
constexpr std::uint32_t kSingleChannelElement = 0;
constexpr std::uint32_t kChannelPairElement = 1;
constexpr std::uint32_t kEndElement = 7;
constexpr std::uint32_t kGlobalGain = 100;  // any gain: no spectral line is scaled by it

// individual_channel_stream() of a long window with no scale factor band coded (max_sfb 0):
// no sections, no scale factors, no pulse, TNS or gain control data, no spectral data.
void SilentChannelStream(BitWriter& bits) {
    bits.Bits(kGlobalGain, 8);
    bits.Bit(0);      // ics_reserved_bit
    bits.Bits(0, 2);  // window_sequence: ONLY_LONG_SEQUENCE
    bits.Bit(0);      // window_shape: sine
    bits.Bits(0, 6);  // max_sfb
    bits.Bit(0);      // predictor_data_present
    bits.Bit(0);      // pulse_data_present
    bits.Bit(0);      // tns_data_present
    bits.Bit(0);      // gain_control_data_present
}

}  // namespace

AacSilenceEncoder::AacSilenceEncoder(int sampleRate, int channels)
    : sampleRate_(sampleRate), channels_(channels), frequencyIndex_(-1) {
    for (int i = 0; i < int(std::size(kSamplingFrequencies)); ++i)
        if (kSamplingFrequencies[i] == sampleRate) frequencyIndex_ = i;
    if (frequencyIndex_ < 0) throw std::invalid_argument("AAC sampling rate not in the standard's table");
    if (channels != 1 && channels != 2) throw std::invalid_argument("AAC encoder takes one or two channels");
}

std::vector<std::uint8_t> AacSilenceEncoder::AudioSpecificConfig() const {
    BitWriter bits;
    bits.Bits(kObjectTypeAacLc, 5);
    bits.Bits(std::uint32_t(frequencyIndex_), 4);
    bits.Bits(std::uint32_t(channels_), 4);  // channelConfiguration: 1 mono, 2 stereo
    bits.Bit(0);                             // frameLengthFlag: 1024 samples
    bits.Bit(0);                             // dependsOnCoreCoder
    bits.Bit(0);                             // extensionFlag
    bits.ZerosToByte();
    return bits.Take();
}

std::vector<std::uint8_t> AacSilenceEncoder::SilentFrame() const {
    BitWriter bits;
    if (channels_ == 1) {
        bits.Bits(kSingleChannelElement, 3);
        bits.Bits(0, 4);  // element_instance_tag
        SilentChannelStream(bits);
    } else {
        bits.Bits(kChannelPairElement, 3);
        bits.Bits(0, 4);  // element_instance_tag
        bits.Bit(0);      // common_window: each channel its own window
        SilentChannelStream(bits);
        SilentChannelStream(bits);
    }
    bits.Bits(kEndElement, 3);
    bits.ZerosToByte();
    return bits.Take();
}

std::vector<std::vector<std::uint8_t>> AacSilenceEncoder::Push(std::span<const std::int16_t> samples) {
    heldSamples_ += std::int64_t(samples.size());
    std::vector<std::vector<std::uint8_t>> frames;
    const std::int64_t frameSamples = std::int64_t(kFrameSamples) * channels_;
    for (; heldSamples_ >= frameSamples; heldSamples_ -= frameSamples) frames.push_back(SilentFrame());
    return frames;
}

std::vector<std::vector<std::uint8_t>> AacSilenceEncoder::Flush() {
    std::vector<std::vector<std::uint8_t>> frames;
    if (heldSamples_ > 0) frames.push_back(SilentFrame());
    heldSamples_ = 0;
    return frames;
}

}  // namespace tolvi::codec
