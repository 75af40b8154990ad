#pragma once
// What the MP4 tests share: NV12 pictures that tell their number in every sample, a short
// recording of them with silent AAC sound through the fragmented writer, the top-level boxes
// and fragments of a file as a reader finds them, and ffmpeg's decoding of a file (under Wine).
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "media/codec/aac_silence_encoder.h"
#include "media/codec/h264_pcm_encoder.h"
#include "media/codec/nal_units.h"
#include "media/mp4/fragmented_mp4_writer.h"

namespace mp4_test {

// NV12 picture `number`: every luma and chroma sample a function of its place and the number,
// so that a decoded picture equal to it can only be that one.
inline std::vector<std::uint8_t> NumberedNv12(int width, int height, int number) {
    std::vector<std::uint8_t> picture(std::size_t(width) * std::size_t(height) * 3 / 2);
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const std::size_t x = (i < luma ? i : i - luma) % std::size_t(width);
        const std::size_t y = (i < luma ? i : i - luma) / std::size_t(width);
        picture[i] = std::uint8_t(i < luma ? 16 + (x + 3 * y + 7 * std::size_t(number)) % 220
                                           : 16 + (x + 5 * y + 11 * std::size_t(number)) % 224);
    }
    return picture;
}

inline tolvi::codec::Nv12View ViewOf(const std::vector<std::uint8_t>& picture, int width, int height) {
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    return {width, height, std::span(picture).first(luma), width, std::span(picture).subspan(luma), width};
}

// A sink in memory; with `room`, it takes bytes up to that size and then fails, as a disk
// that fills does (the failing write's bytes that fit are kept).
class MemorySink : public tolvi::mp4::OutputSink {
public:
    static constexpr int kDiskFull = 112;  // ERROR_DISK_FULL
    explicit MemorySink(std::uint64_t room = ~0ull) : room_(room) {}
    void Append(std::span<const std::uint8_t> bytes) override {
        ++appends_;
        const std::uint64_t fits =
            std::min<std::uint64_t>(bytes.size(), room_ - std::min<std::uint64_t>(room_, bytes_.size()));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(fits));
        if (fits < bytes.size()) throw tolvi::mp4::WriteError(kDiskFull, std::system_category(), "disk full");
    }
    bool CutBack(std::uint64_t size) noexcept override {
        if (size < bytes_.size()) bytes_.resize(std::size_t(size));
        return true;
    }
    void Flush() override {
        if (failFlush_) throw tolvi::mp4::WriteError(kDiskFull, std::system_category(), "flush failed");
    }
    void FailFlush() { failFlush_ = true; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    int Appends() const { return appends_; }

private:
    std::uint64_t room_;
    std::vector<std::uint8_t> bytes_;
    int appends_ = 0;
    bool failFlush_ = false;
};

struct Clip {
    int Width = 160;
    int Height = 120;  // not a multiple of 16: the encoder crops
    int Frames = 105;  // 3.5 s at 30 per second
    int KeyEvery = 10;
    int SampleRate = 48000;
    int Channels = 2;
    static constexpr std::int64_t kFrameTime = 333'333;
};

inline tolvi::mp4::Mp4Config ConfigOf(const Clip& clip, const tolvi::codec::H264PcmEncoder& video,
                                      const tolvi::codec::AacSilenceEncoder& audio) {
    tolvi::mp4::Mp4Config config;
    config.Video = tolvi::mp4::VideoTrackConfig{clip.Width, clip.Height, video.SequenceParameterSet(),
                                                video.PictureParameterSet(), Clip::kFrameTime};
    config.Audio = tolvi::mp4::AudioTrackConfig{clip.SampleRate, clip.Channels, audio.AudioSpecificConfig(),
                                                tolvi::codec::AacSilenceEncoder::kFrameSamples};
    return config;
}

// Records the clip through `writer`: a frame every 1/30 s, every KeyEvery-th a key frame (the
// encoder's pictures all are; the others are marked as depending on them), and the sound
// of each frame's time after it, as a capture graph delivers them; then finishes the file.
inline void RecordClip(const Clip& clip, tolvi::mp4::FragmentedMp4Writer& writer, tolvi::codec::H264PcmEncoder& video,
                       tolvi::codec::AacSilenceEncoder& audio) {
    std::int64_t soundSamples = 0;
    const auto addSound = [&](const std::vector<std::vector<std::uint8_t>>& frames) {
        for (const auto& frame : frames) {
            writer.AddAudioFrame(soundSamples * 10'000'000 / clip.SampleRate, frame);
            soundSamples += tolvi::codec::AacSilenceEncoder::kFrameSamples;
        }
    };
    const std::vector<std::int16_t> pcm(std::size_t(clip.SampleRate / 30 * clip.Channels), 0);
    for (int n = 0; n < clip.Frames; ++n) {
        const auto picture = NumberedNv12(clip.Width, clip.Height, n);
        std::vector<std::uint8_t> sample;
        tolvi::codec::AppendWithLength(sample, video.EncodePicture(ViewOf(picture, clip.Width, clip.Height)));
        writer.AddVideoFrame(n * Clip::kFrameTime, sample, n % clip.KeyEvery == 0);
        addSound(audio.Push(pcm));
    }
    addSound(audio.Flush());
    writer.Finish();
}

struct Box {
    std::string Type;
    std::uint64_t Start = 0;
    std::uint64_t Size = 0;
    std::uint64_t End() const { return Start + Size; }
};

struct Fragment {
    Box Moof;
    Box Mdat;
    int VideoSamples = 0;
    int AudioSamples = 0;
    std::uint64_t VideoTime = 0;  // 1/90000 s
    std::uint64_t AudioTime = 0;  // 1/sample rate
    std::uint32_t FirstVideoFlags = 0;
};

struct Layout {
    std::vector<Box> Boxes;  // top level, in file order
    std::vector<Fragment> Fragments;
    const Box* Find(const std::string& type) const {
        for (const auto& box : Boxes)
            if (box.Type == type) return &box;
        return nullptr;
    }
};

inline std::uint32_t Be32(std::span<const std::uint8_t> d, std::uint64_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}
inline std::uint64_t Be64(std::span<const std::uint8_t> d, std::uint64_t at) {
    return std::uint64_t(Be32(d, at)) << 32 | Be32(d, at + 4);
}

// The boxes inside [from, to).
inline std::vector<Box> BoxesIn(std::span<const std::uint8_t> file, std::uint64_t from, std::uint64_t to) {
    std::vector<Box> boxes;
    for (std::uint64_t at = from; at + 8 <= to;) {
        std::uint64_t size = Be32(file, at);
        if (size == 1 && at + 16 <= to) size = Be64(file, at + 8);
        if (size < 8 || at + size > to) break;
        boxes.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4), at, size});
        at += size;
    }
    return boxes;
}

// The top-level boxes and, for each moof with its mdat, the samples of track 1 (picture) and
// track 2 (sound) and the decode times at which they start.
inline Layout LayoutOf(std::span<const std::uint8_t> file) {
    Layout layout;
    layout.Boxes = BoxesIn(file, 0, file.size());
    for (std::size_t i = 0; i + 1 < layout.Boxes.size(); ++i) {
        if (layout.Boxes[i].Type != "moof" || layout.Boxes[i + 1].Type != "mdat") continue;
        Fragment fragment{layout.Boxes[i], layout.Boxes[i + 1]};
        for (const auto& traf : BoxesIn(file, fragment.Moof.Start + 8, fragment.Moof.End())) {
            if (traf.Type != "traf") continue;
            std::uint32_t track = 0;
            for (const auto& box : BoxesIn(file, traf.Start + 8, traf.End())) {
                if (box.Type == "tfhd") track = Be32(file, box.Start + 12);
                const bool video = track == 1;
                if (box.Type == "tfdt") (video ? fragment.VideoTime : fragment.AudioTime) = Be64(file, box.Start + 12);
                if (box.Type == "trun") {
                    (video ? fragment.VideoSamples : fragment.AudioSamples) = int(Be32(file, box.Start + 12));
                    if (video) fragment.FirstVideoFlags = Be32(file, box.Start + 20 + 8);  // after duration, size
                }
            }
        }
        layout.Fragments.push_back(fragment);
    }
    return layout;
}

inline void WriteFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace mp4_test
