// One AVI recording: takes the samples of each input as they come (video by their time
// stamps, sound as it arrives), fills the gaps a dropped frame leaves, orders the chunks by
// time and hands them to the AVI writer.
#pragma once
#include "avi_writer.h"
#include "frame_timeline.h"
#include "interleaver.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvi::avi {

struct RecordingStream {
    StreamInfo info;
    std::int64_t frameDuration = 0;  // video: 100 ns per frame
    std::uint32_t bytesPerSecond = 0;  // audio: the format's average byte rate
};

struct RecordingOptions {
    WriterOptions writer;
    std::int64_t interleaveWindow = 10'000'000;  // one second
};

class Recording {
public:
    Recording(ByteSink& sink, std::vector<RecordingStream> streams, RecordingOptions options = {});

    // A sample of `stream`. `start` is its stream time (100 ns) where it has one.
    void receive(std::size_t stream, std::optional<std::int64_t> start, std::span<const std::uint8_t> data,
                 bool keyframe);
    // The input will send nothing more.
    void endOfStream(std::size_t stream);
    // Writes what is still queued, the indexes and the final headers.
    void finish();

    // The end time of what is in the file so far (100 ns).
    std::int64_t writtenTime() const { return writtenTime_; }
    const AviWriter& writer() const { return writer_; }

private:
    struct Input {
        RecordingStream config;
        std::optional<FrameTimeline> timeline;
        std::uint64_t bytes = 0;         // audio received
        std::uint64_t writtenBytes = 0;  // audio written
    };
    void write(std::vector<Packet>& ready);
    std::int64_t audioTime(const Input& input, std::uint64_t bytes) const;

    AviWriter writer_;
    Interleaver interleaver_;
    std::vector<Input> inputs_;
    std::int64_t writtenTime_ = 0;
    bool finished_ = false;
};

}  // namespace tolvi::avi
