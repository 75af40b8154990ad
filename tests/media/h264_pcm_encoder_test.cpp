// The I_PCM H.264 encoder's byte streams decoded by ffmpeg: the pictures come back to the
// byte, at sizes that fill whole macroblocks and sizes cropped from them, and ffprobe reads
// the stream as Constrained Baseline with BT.601 limited-range colour.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "mp4_clip.h"
#include "mp4_decode.h"

using namespace mp4_test;
using tolvi::codec::AppendWithStartCode;
using tolvi::codec::H264PcmEncoder;

namespace {

TEST(H264PcmEncoder, FfmpegDecodesEveryPictureToTheSameBytes) {
    struct Case {
        const char* Name;
        int Width, Height;
        std::function<std::vector<std::uint8_t>(int width, int height, int number)> Picture;
    };
    // Samples of 0 and 1 make runs of zero bytes that the NAL units must escape.
    const auto lowSamples = [](int width, int height, int number) {
        std::vector<std::uint8_t> picture(std::size_t(width) * std::size_t(height) * 3 / 2, 0);
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint8_t((i / 7 + std::size_t(number)) % 4);
        return picture;
    };
    const Case cases[] = {
        {"whole macroblocks", 64, 48, NumberedNv12},       {"cropped right and below", 160, 120, NumberedNv12},
        {"smaller than a macroblock", 2, 2, NumberedNv12}, {"odd macroblocks, cropped", 50, 34, NumberedNv12},
        {"zero runs escaped", 48, 32, lowSamples},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        H264PcmEncoder encoder(c.Width, c.Height);
        std::vector<std::uint8_t> stream;
        AppendWithStartCode(stream, encoder.SequenceParameterSet());
        AppendWithStartCode(stream, encoder.PictureParameterSet());
        std::vector<std::uint8_t> pictures;
        for (int n = 0; n < 5; ++n) {
            const auto picture = c.Picture(c.Width, c.Height, n);
            pictures.insert(pictures.end(), picture.begin(), picture.end());
            AppendWithStartCode(stream, encoder.EncodePicture(ViewOf(picture, c.Width, c.Height)));
        }
        const std::wstring path = OutputPath("pcm.h264");
        WriteFile(path, stream);
        const Decoded decoded = Decode(path, true, false);
        ASSERT_TRUE(decoded.Run.ran);
        EXPECT_EQ(decoded.Run.exit_code, 0) << decoded.Run.output;
        EXPECT_EQ(decoded.Video.size(), pictures.size()) << decoded.Run.output;
        EXPECT_TRUE(decoded.Video == pictures) << "a decoded picture differs from the one encoded";
    }
}

TEST(H264PcmEncoder, FfprobeReadsConstrainedBaselineInBt601LimitedRange) {
    H264PcmEncoder encoder(640, 480);
    std::vector<std::uint8_t> stream;
    AppendWithStartCode(stream, encoder.SequenceParameterSet());
    AppendWithStartCode(stream, encoder.PictureParameterSet());
    const auto picture = NumberedNv12(640, 480, 0);
    AppendWithStartCode(stream, encoder.EncodePicture(ViewOf(picture, 640, 480)));
    const std::wstring path = OutputPath("probe.h264");
    WriteFile(path, stream);
    const auto probe = Probe(path, "stream=codec_name,profile,width,height,pix_fmt,level,color_range,color_space");
    ASSERT_TRUE(probe.ran);
    EXPECT_NE(probe.output.find("codec_name=h264|profile=Constrained Baseline|width=640|height=480|pix_fmt=yuv420p|"
                                "level=30|color_range=tv|color_space=smpte170m"),
              std::string::npos)
        << probe.output;
}

}  // namespace
