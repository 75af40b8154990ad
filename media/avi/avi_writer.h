// Lays out a RIFF AVI file: headers, interleaved stream chunks, the legacy idx1 index and
// the OpenDML indexes (a super index per stream in the headers, standard indexes "ix##" in
// the movi lists) so that files past the first RIFF ("AVIX" extensions) stay readable.
//
// A write can fail at any time (a full disk). The writer only counts a chunk once it and
// the room for its index entry are on disk: the standard indexes are written every
// `index_interval` chunks of a stream, and the bytes their pending entries need are kept
// written (zeros) past the last chunk. Salvage() then finishes the file in place, without
// growing it, holding every chunk counted.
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
    std::uint32_t sample_size = 0;  // bytes per unit (audio block align); 0 for one chunk a unit
    bool compressed = false;        // video chunks "##dc" rather than "##db"
    std::int16_t width = 0;
    std::int16_t height = 0;
};

struct WriterOptions {
    // A RIFF segment is closed before it would grow past this size; the next is an "AVIX".
    std::uint64_t riff_limit = 1ull << 30;
    // Room kept in each stream's super index (one entry per standard index) for the indexes
    // written every `index_interval` chunks. One more entry a stream is kept for the end of
    // every RIFF segment the file can reach, so that no length the disk allows drops the
    // tail of the index: past that room, standard indexes are written at segment ends only.
    std::uint32_t super_index_entries = 1024;
    // The size the file can reach (the free disk when it starts; its segments are rounded up to
    // a power of two); 0: unknown, taken as 1024 segments (1 TB at the usual segment size).
    std::uint64_t max_file_size = 0;
    // Chunks of a stream listed by one standard index written inside the movi list.
    std::uint32_t index_interval = 512;
    // The idx1 index after the first RIFF, for readers that know no OpenDML index.
    bool legacy_index = true;
};

class AviWriter {
public:
    // Writes the headers (with zero counts, rewritten by Finish()) and opens the first movi list.
    AviWriter(ByteSink& sink, std::vector<StreamInfo> streams, WriterOptions options = {});

    // Appends one chunk of `stream`; an empty `data` is an empty chunk (a dropped video frame).
    // Throws WriteError when it could not be written; the file then holds the chunks before.
    void WriteChunk(std::size_t stream, std::span<const std::uint8_t> data, bool keyframe);
    // strh dwStart: where the stream begins, in its own units.
    void SetStreamStart(std::size_t stream, std::uint32_t start);

    // Writes the indexes, closes the last segment and rewrites the headers with the real counts.
    // Nothing may be written afterwards.
    void Finish();
    // After a failed write: finishes the file with the chunks written so far, writing only
    // over bytes already written (the standard indexes in their reserved room, idx1 only
    // where it fits), and cuts off what follows the last chunk. Never throws.
    void Salvage() noexcept;

    bool Finished() const { return finished_; }
    std::uint64_t FileSize() const { return end_; }
    std::size_t StreamCount() const { return streams_.size(); }
    // Length of a stream so far in its own units (video frames, audio blocks).
    std::uint64_t StreamLength(std::size_t stream) const { return streams_.at(stream).length; }
    std::uint64_t ChunkCount(std::size_t stream) const { return streams_.at(stream).chunks; }
    std::size_t RiffCount() const { return riff_count_; }
    // Entries each stream's super index has room for.
    std::uint32_t SuperIndexCapacity() const { return super_capacity_; }

private:
    struct IndexEntry {
        std::uint64_t data_offset;
        std::uint32_t size;
        bool keyframe;
    };
    struct SuperEntry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t duration;
    };
    struct LegacyEntry {
        std::uint32_t chunk_id;
        std::uint32_t flags;
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Stream {
        StreamInfo info;
        std::uint32_t chunk_id = 0;
        std::uint32_t index_id = 0;
        std::uint32_t start = 0;
        std::uint64_t length = 0;
        std::uint64_t chunks = 0;
        std::uint64_t first_riff_length = 0;
        std::uint32_t largest_chunk = 0;
        std::uint64_t pending_duration = 0;
        std::vector<IndexEntry> pending;  // chunks not yet in a standard index
        std::vector<SuperEntry> super_index;
    };

    std::vector<std::uint8_t> BuildHeaders() const;
    std::vector<std::uint8_t> BuildStandardIndex(const Stream& stream) const;
    std::vector<std::uint8_t> BuildLegacyIndex() const;
    std::uint64_t PendingIndexSize() const;
    bool HasLegacyIndexRoom() const { return riff_count_ == 1 && options_.legacy_index; }
    bool SuperIndexRoomForIntervalIndex(const Stream& stream) const;
    bool SuperIndexRoomForNewSegment() const;
    void WriteStandardIndex(Stream& stream);
    void WriteLegacyIndex();
    void CloseSegment();
    void OpenSegment();
    void Reserve(std::uint64_t end);
    void Write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void Patch32(std::uint64_t offset, std::uint32_t value);

    ByteSink& sink_;
    std::vector<Stream> streams_;
    WriterOptions options_;
    std::uint64_t end_ = 0;      // end of the last complete chunk (or index, or header)
    std::uint64_t written_ = 0;  // end of what is known to be on disk (reserved room included)
    std::uint64_t riff_start_ = 0;
    std::uint64_t movi_start_ = 0;  // offset of the current movi LIST header
    std::size_t riff_count_ = 0;
    std::uint64_t max_segments_ = 0;    // RIFF segments the file can reach
    std::uint32_t super_capacity_ = 0;  // entries in each super index
    std::size_t header_size_ = 0;
    bool segment_open_ = false;
    bool legacy_index_written_ = false;
    bool legacy_index_lost_ = false;  // salvaged without room for idx1
    std::vector<LegacyEntry> legacy_index_;
    bool finished_ = false;
};

}  // namespace tolvi::avi
