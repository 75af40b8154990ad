// One AVI recording: takes the samples of each input as they come (video placed by their
// time stamps, sound from its first time stamp on, in whole blocks), fills the gaps a
// dropped frame leaves (up to ten seconds), orders the chunks by time and hands them to the AVI writer.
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
    std::int64_t frame_duration = 0;     // video: 100 ns per frame
    std::uint32_t bytes_per_second = 0;  // audio: the format's average byte rate
};

struct RecordingOptions {
    WriterOptions writer;
    std::int64_t interleave_window = 10'000'000;  // one second
};

class Recording {
public:
    Recording(ByteSink& sink, std::vector<RecordingStream> streams, RecordingOptions options = {});

    // A sample of `stream`. `start` is its stream time (100 ns) where it has one.
    void Receive(std::size_t stream, std::optional<std::int64_t> start, std::span<const std::uint8_t> data,
                 bool keyframe);
    // The input will send nothing more. Counted once per input; true once every input ended.
    bool EndOfStream(std::size_t stream);
    // The input was flushed: it may send again, and its end of stream no longer counts.
    void Flushed(std::size_t stream);
    // Writes what is still queued, the indexes and the final headers.
    void Finish();
    // After a failed write: finishes the file with what is in it (see AviWriter::Salvage).
    void Salvage() noexcept;

    // Video: frames whose time stamps jumped too far to fill the gap (FrameTimeline).
    std::uint64_t TimeJumps(std::size_t stream) const;
    // The end time of what is in the file so far (100 ns).
    std::int64_t WrittenTime() const { return written_time_; }
    const AviWriter& Writer() const { return writer_; }

private:
    struct Input {
        RecordingStream config;
        std::optional<FrameTimeline> timeline;
        std::optional<std::int64_t> first_time;  // sound: the time of its first byte
        std::vector<std::uint8_t> carry;         // sound: the start of a block not yet whole
        // Buffers of chunks already written, kept for the next ones: a recording holds as many
        // as it ever had queued at once, instead of allocating and freeing one per chunk.
        std::vector<std::vector<std::uint8_t>> spare;
        std::uint64_t queued_bytes = 0;   // sound handed to the interleaver
        std::uint64_t written_bytes = 0;  // sound written
        bool ended = false;
    };
    void Write(std::vector<Packet>& ready);
    void QueueSound(std::size_t stream, Input& input, std::optional<std::int64_t> start,
                    std::span<const std::uint8_t> data, std::vector<Packet>& ready);
    std::int64_t SoundTime(const Input& input, std::uint64_t bytes) const;
    static std::vector<std::uint8_t> TakeBuffer(Input& input);

    AviWriter writer_;
    Interleaver interleaver_;
    std::vector<Input> inputs_;
    std::int64_t written_time_ = 0;
    bool finished_ = false;
};

}  // namespace tolvi::avi
