// Writes an AVI file again from the chunks found on the disk: the picture and sound chunks, in
// their order, through the AVI writer, with the headers' true sizes and counts, the OpenDML
// indexes and a legacy index. What the file's headers claim is held against its chunks: a
// video stream is one frame a chunk whatever sample size it claims; sound chunks are cut to
// whole blocks of its sample size (or, where none holds a whole block, the stream is taken a
// chunk a unit); empty sound chunks, which hold nothing, are left out. Streams of other kinds,
// and those whose format is too short to be one, are left out too.
//
// Plain C++ over a byte source and a byte sink: the repair of files on the disk, and the fuzz
// target in memory.
#pragma once
#include "avi_reader.h"
#include "byte_sink.h"
#include "byte_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tolvi::avi {

enum class RebuildVerdict {
    NotAvi,          // the file is no AVI
    TooManyStreams,  // its headers list more streams than an AVI can number
    Whole,           // every size, count and index agrees: nothing to repair
    NoHeaders,       // no stream headers (a recording killed before it wrote them)
    NothingToCopy,   // no picture or sound chunk to write again
    Copy,            // a copy can be written
};

struct RebuildCounts {
    std::uint64_t video_frames = 0;    // in the copy: the frames of the first video stream holding any
    std::uint64_t sound_blocks = 0;    // the blocks of the first sound stream holding any
    double seconds = 0;                // that video stream's length
    std::uint64_t bytes_left_out = 0;  // of the source, after its last whole chunk
};

// How far the work is, `done` out of `total`: both follow the source's bytes, the walk through
// them the first tenth of the total, the copy of the chunks the rest.
using RebuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class AviRebuild {
public:
    // Walks `source` (which must outlive the object) and judges it. Throws ReadError.
    explicit AviRebuild(const ByteSource& source, RebuildProgress progress = {},
                        const std::atomic<bool>* cancel = nullptr);

    // The walk was cancelled: the verdict means nothing then.
    bool Cancelled() const { return cancel_ && cancel_->load(); }
    RebuildVerdict Verdict() const { return verdict_; }
    const AviScan& Scan() const { return scan_; }

    // Writes the copy into `sink`, from its offset 0 on. False when cancelled on the way (the
    // sink holds part of a copy then). Throws ReadError and WriteError.
    bool WriteCopy(ByteSink& sink);
    // What the copy holds, once written.
    const RebuildCounts& Counts() const { return counts_; }
    std::uint64_t Total() const { return total_; }

private:
    struct StreamPlan {
        std::optional<std::size_t> copied_as;
        std::uint32_t block = 0;  // chunks are cut to whole blocks of this size (0: kept whole)
    };
    std::uint32_t CopiedSize(const ScannedChunk& chunk) const;
    bool IsCopied(const ScannedChunk& chunk) const;
    void Plan();
    WriterOptions CopyOptions() const;
    void Report(std::uint64_t done);

    const ByteSource& source_;
    RebuildProgress progress_;
    const std::atomic<bool>* cancel_;
    AviScan scan_;
    std::vector<StreamPlan> plans_;
    std::vector<StreamInfo> copied_;
    std::vector<std::uint32_t> starts_;
    RebuildVerdict verdict_ = RebuildVerdict::NotAvi;
    RebuildCounts counts_;
    std::uint64_t total_ = 1;
};

}  // namespace tolvi::avi
