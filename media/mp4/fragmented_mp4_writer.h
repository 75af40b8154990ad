// A fragmented MP4 file (ISO base media file format): ftyp and a moov that announces its
// fragments (mvex), then one moof + mdat pair for about every second of picture and sound,
// each fragment starting at a key frame and holding the sound of the same span of time. Every
// fragment is written whole in one piece once it is complete, so a file whose writer died
// plays up to its last whole fragment; Finish() adds the random access index (mfra) that lets
// players seek at once.
//
// Picture: H.264 samples in the MP4 sample format (NAL units after their four-byte lengths),
// the parameter sets in the sample entry (avcC). Sound: raw AAC frames, the decoder
// configuration in the sample entry (esds). Times are in 100-nanosecond units.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "output_sink.h"

namespace tolvi::mp4 {

struct VideoTrackConfig {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> SequenceParameterSet;  // NAL unit, header byte first
    std::vector<std::uint8_t> PictureParameterSet;   // NAL unit, header byte first
    std::int64_t FrameDuration = 333333;             // the last frame's length, when no later one tells
};

struct AudioTrackConfig {
    int SampleRate = 48000;
    int Channels = 2;
    std::vector<std::uint8_t> AudioSpecificConfig;
    int FrameSamples = 1024;  // a channel's samples in each frame
};

struct Mp4Config {
    std::optional<VideoTrackConfig> Video;
    std::optional<AudioTrackConfig> Audio;
    // A fragment ends at the first key frame this long (less a millisecond) after its start.
    std::int64_t FragmentDuration = 10'000'000;
};

class FragmentedMp4Writer {
public:
    // Writes ftyp and moov. Throws std::invalid_argument for a configuration without tracks
    // or with sizes, rates or parameter sets a file cannot describe, WriteError when the sink
    // fails.
    FragmentedMp4Writer(OutputSink& sink, Mp4Config config);

    // One picture starting at `time`. A key frame at least FragmentDuration after the current
    // fragment's start first writes that fragment. Times before the previous picture's are
    // taken as just after it. Pictures before the first key frame are left out: nothing could
    // decode them.
    void AddVideoFrame(std::int64_t time, std::span<const std::uint8_t> sample, bool keyFrame);
    // One AAC frame starting at `time`; the frames follow each other without gaps.
    void AddAudioFrame(std::int64_t time, std::span<const std::uint8_t> frame);

    // Writes what is held as the last fragment, then the random access index, and flushes.
    void Finish();

    // What the file holds for certain: the header and the fragments whose every byte the sink
    // took. A failed write leaves these as they were before it, and the sink is cut back to
    // them where it can be.
    std::uint64_t BytesWritten() const { return written_; }
    int FragmentsWritten() const { return int(fragmentIndex_.size()); }

    // Every call after a failed write throws WriteError again, writing nothing; so does a
    // call after Finish().

private:
    struct Sample {
        std::int64_t Time;
        std::vector<std::uint8_t> Data;
        bool Key;
    };
    struct Track {
        std::uint32_t Id;
        std::uint32_t Timescale;
        std::vector<Sample> Pending;
        std::uint64_t NextDecodeTime = 0;  // in the track's timescale
        bool Started = false;
    };
    struct FragmentEntry {
        std::uint64_t MoofOffset;
        std::optional<std::uint64_t> VideoTime;
        std::optional<std::uint64_t> AudioTime;
        std::uint8_t VideoTraf = 0;  // the traf's place in the moof, from 1
        std::uint8_t AudioTraf = 0;
    };

    void WriteHeader();
    void WriteFragment(std::int64_t endTime, bool last);
    void WriteIndex();
    void Write(std::span<const std::uint8_t> bytes);
    void CheckUsable() const;
    bool FragmentDue(std::int64_t time) const;
    std::uint64_t VideoTicks(std::int64_t time) const;

    OutputSink& sink_;
    Mp4Config config_;
    std::optional<Track> video_;
    std::optional<Track> audio_;
    std::optional<std::int64_t> fragmentStart_;
    std::uint32_t sequenceNumber_ = 0;
    std::uint64_t written_ = 0;
    std::vector<FragmentEntry> fragmentIndex_;
    std::optional<WriteError> failure_;
    bool finished_ = false;
};

}  // namespace tolvi::mp4
