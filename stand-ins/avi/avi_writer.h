// Lays out a RIFF AVI file: headers, interleaved stream chunks, the legacy idx1 index and
// the OpenDML indexes (a super index per stream in the headers, a standard index per stream
// and RIFF segment) so that files past the first RIFF ("AVIX" extensions) stay readable.
#pragma once
#include "byte_sink.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tolvi::avi {

enum class StreamKind { Video, Audio };

struct StreamInfo {
    StreamKind kind = StreamKind::Video;
    std::vector<std::uint8_t> format;  // strf: BITMAPINFOHEADER (video) or WAVEFORMATEX (audio)
    std::uint32_t handler = 0;         // strh fccHandler: the video compression, 0 for audio
    std::uint32_t scale = 1;           // time base: `rate / scale` units per second
    std::uint32_t rate = 1;
    std::uint32_t sampleSize = 0;      // bytes per unit (audio block align); 0 for one chunk a unit
    bool compressed = false;           // video chunks "##dc" rather than "##db"
    std::int16_t width = 0;
    std::int16_t height = 0;
};

struct WriterOptions {
    // A RIFF segment is closed before it would grow past this size; the next is an "AVIX".
    std::uint64_t riffLimit = 1ull << 30;
    // Room kept in each stream's super index: one entry per RIFF segment.
    std::uint32_t superIndexEntries = 256;
    // The idx1 index after the first RIFF, for readers that know no OpenDML index.
    bool legacyIndex = true;
};

class AviWriter {
public:
    // Writes the headers (with zero counts, rewritten by finish()) and opens the first movi list.
    AviWriter(ByteSink& sink, std::vector<StreamInfo> streams, WriterOptions options = {});

    // Appends one chunk of `stream`; an empty `data` is an empty chunk (a dropped video frame).
    void writeChunk(std::size_t stream, std::span<const std::uint8_t> data, bool keyframe);

    // Writes the indexes, closes the last segment and rewrites the headers with the real counts.
    // Nothing may be written afterwards.
    void finish();

    std::uint64_t fileSize() const { return end_; }
    std::size_t streamCount() const { return streams_.size(); }
    // Length of a stream so far in its own units (video frames, audio blocks).
    std::uint64_t streamLength(std::size_t stream) const { return streams_.at(stream).length; }
    std::uint64_t chunkCount(std::size_t stream) const { return streams_.at(stream).chunks; }
    std::size_t riffCount() const { return riffCount_; }

private:
    struct IndexEntry {
        std::uint64_t dataOffset;
        std::uint32_t size;
        bool keyframe;
    };
    struct SuperEntry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t duration;
    };
    struct LegacyEntry {
        std::uint32_t chunkId;
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Stream {
        StreamInfo info;
        std::uint32_t chunkId = 0;
        std::uint32_t indexId = 0;
        std::uint64_t length = 0;
        std::uint64_t chunks = 0;
        std::uint64_t firstRiffLength = 0;
        std::uint32_t largestChunk = 0;
        std::uint64_t segmentDuration = 0;
        std::vector<IndexEntry> segment;
        std::vector<SuperEntry> superIndex;
    };

    std::vector<std::uint8_t> buildHeaders() const;
    std::uint64_t trailerSize() const;
    void openSegment();
    void closeSegment();
    void writeStandardIndex(Stream& stream);
    void writeLegacyIndex();
    void append(std::span<const std::uint8_t> bytes);
    void patch32(std::uint64_t offset, std::uint32_t value);

    ByteSink& sink_;
    std::vector<Stream> streams_;
    WriterOptions options_;
    std::uint64_t end_ = 0;
    std::uint64_t riffStart_ = 0;
    std::uint64_t moviStart_ = 0;  // offset of the current movi LIST header
    std::size_t riffCount_ = 0;
    std::size_t headerSize_ = 0;
    std::vector<LegacyEntry> legacyIndex_;
    bool finished_ = false;
};

}  // namespace tolvi::avi
