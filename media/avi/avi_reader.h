// Reads what an AVI file holds, trusting its sizes only where the bytes bear them out: the
// stream headers (hdrl, which a multiplexer writes first, with zero counts, before any chunk),
// then every stream chunk in the RIFF "AVI " and "AVIX" segments' movi lists, walked chunk by
// chunk up to the end of what was written. A chunk cut off by the end of the file is left out.
// So a file left behind by a process that died while recording (zero sizes in its headers, no
// index) reads as well as a finished one.
//
// Beside the chunks, the walk holds the file's own sizes, counts and indexes against them: a
// file is whole only when all of them agree. What the file claims never sizes the memory the
// walk takes: that follows the bytes that are there.
#pragma once
#include "avi_writer.h"
#include "byte_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolvi::avi {

// The most streams an AVI can number in its chunk ids ("00dc" to "98wb").
constexpr std::size_t kMaxStreams = 99;

struct ScannedStream {
    std::uint32_t type = 0;              // strh fccType: "vids", "auds", ...
    StreamInfo info;                     // as the headers give it (sample_size is strh's)
    std::uint32_t start = 0;             // strh dwStart
    std::uint64_t header_length = 0;     // strh dwLength, as the file claims
    std::uint32_t super_index_used = 0;  // indx nEntriesInUse, as the file claims
    std::uint64_t chunks = 0;            // chunks found
    std::uint64_t bytes = 0;             // their data
};

struct ScannedChunk {
    std::uint64_t offset = 0;  // of the chunk's data
    std::uint32_t size = 0;
    std::uint8_t stream = 0;
    bool keyframe = true;
};

struct AviScan {
    // The file begins as an AVI does (RIFF "AVI "); nothing else is filled when it does not.
    bool is_avi = false;
    // Stream headers were found (a file killed before its headers were written has none).
    bool has_headers = false;
    // The headers list more streams than an AVI can hold: only the first kMaxStreams are kept.
    bool too_many_streams = false;
    std::vector<ScannedStream> streams;
    std::vector<ScannedChunk> chunks;  // in file order
    // Every size, count and index agrees with the chunks found: nothing to repair.
    bool whole = false;
    std::uint64_t file_size = 0;
    std::uint64_t end_of_chunks = 0;  // end of the last whole chunk found (at most file_size)
};

// Reads the file's structure. `progress` (may be empty) hears how far the walk is, in bytes of
// the file; `cancel` (may be null) ends the walk early. Throws ReadError when a read fails.
void ScanAvi(const ByteSource& file, AviScan& scan, const std::function<void(std::uint64_t)>& progress = {},
             const std::atomic<bool>* cancel = nullptr);

}  // namespace tolvi::avi
