// Pictures to H.264 through the system's encoder transform (hardware first, where Windows
// ranks one first): NV12 in, MP4 samples out (NAL units after their lengths), the parameter
// sets kept apart for the file's sample entry. Baseline or Main profile, a key frame every two
// seconds, a bit rate from the picture's size and rate.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolvi::mf {

struct EncodedSample;

enum class H264Profile { Baseline, Main };

struct H264Settings {
    int Width = 640;
    int Height = 480;
    int FrameRateNumerator = 30;
    int FrameRateDenominator = 1;
    H264Profile Profile = H264Profile::Main;
    int BitRate = 0;  // bits a second; 0: chosen from the size and rate
};

struct H264Frame {
    std::int64_t Time = 0;
    std::vector<std::uint8_t> Sample;  // NAL units after their four-byte lengths
    bool KeyFrame = false;
};

// The bit rate chosen for a size and rate: about an eighth of a bit a pixel.
int DefaultH264BitRate(int width, int height, double framesPerSecond);

// True when an H.264 encoder transform can be made and takes NV12 of this size here (false
// without Media Foundation). Cheap enough for a menu: nothing is encoded.
bool CanCreateH264Encoder(int width = 640, int height = 480);

class H264Encoder {
public:
    // Throws media::Error when the system has no Media Foundation or no encoder takes the
    // settings.
    explicit H264Encoder(const H264Settings& settings);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // One tightly packed NV12 picture (Width x Height luma, then the chroma rows) from `time`
    // for `duration`; returns the frames the encoder finished meanwhile. Throws media::Error.
    std::vector<H264Frame> Encode(std::span<const std::uint8_t> nv12, std::int64_t time, std::int64_t duration);
    // The frames still held. Throws media::Error.
    std::vector<H264Frame> Finish();

    // The sequence and picture parameter sets (header byte first), known once the first frame
    // came out: from the output type's sequence header, or from that frame itself.
    bool HasParameterSets() const { return !sps_.empty() && !pps_.empty(); }
    const std::vector<std::uint8_t>& SequenceParameterSet() const { return sps_; }
    const std::vector<std::uint8_t>& PictureParameterSet() const { return pps_; }
    // The encoder's name as the system lists it (MFT_FRIENDLY_NAME_Attribute), for the log; its
    // class where the list gives no name.
    const std::wstring& EncoderName() const;

private:
    struct State;
    std::vector<H264Frame> Convert(std::vector<EncodedSample> samples);
    std::unique_ptr<State> state_;
    H264Settings settings_;
    std::vector<std::uint8_t> sps_;
    std::vector<std::uint8_t> pps_;
};

}  // namespace tolvi::mf
