// Fuzzes the repair of AVI files: any bytes are taken as a file. The walk and the copy must
// neither crash nor do anything undefined, their progress never runs backwards nor past its
// total, and whenever a copy is written, it must read back whole, with the frames the repair
// counted, and stay within the file's size and its index.
#include "media/avi/avi_rebuild.h"
#include "media/avi/byte_buffer.h"
#include "media/avi/memory_bytes.h"
#include "media/avi/streaming_sink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tolvi::avi;

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// What one copied chunk can add beyond its own bytes: its standard and legacy index entries.
constexpr std::uint64_t kIndexPerChunk = 8 + 16;
// The headers and each stream's room in them (its super index, strh, strf beside the file's).
constexpr std::uint64_t kHeaders = 4096, kPerStream = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemorySource source({data, size});
    std::uint64_t last = 0;
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
        if (done > total || done < last) Finding("progress ran backwards or past its total");
        last = done;
    };
    AviRebuild rebuild(source, progress);
    if (rebuild.Verdict() != RebuildVerdict::Copy) return 0;

    MemorySink memory;
    if (!rebuild.WriteCopy(memory)) Finding("a copy never cancelled was cancelled");
    // An eighth of the copies again through the streaming sink in small blocks (the copy
    // crosses many of them; more would spend the time handing blocks between threads): it must
    // write the same bytes.
    if (size % 8 == 0) {
        MemorySink streamed;
        {
            StreamingSink sink(streamed, 4096, 2);
            AviRebuild again(source);
            again.WriteCopy(sink);
            sink.Drain();
        }
        if (streamed.Bytes() != memory.Bytes()) Finding("the streaming sink wrote other bytes");
    }
    const MemorySource copy(memory.Bytes());
    AviScan scan;
    ScanAvi(copy, scan);
    if (!scan.whole) Finding("the copy is not whole");
    std::uint64_t frames = 0;
    for (const auto& s : scan.streams)
        if (s.type == FourCC("vids") && s.chunks > 0) {
            frames = s.chunks;
            break;
        }
    if (frames != rebuild.Counts().video_frames) Finding("the copy holds other frames than the repair counted");
    const std::uint64_t bound =
        size + kIndexPerChunk * scan.chunks.size() + kHeaders + kPerStream * scan.streams.size();
    if (memory.Bytes().size() > bound) Finding("the copy outgrew the file and its index");
    return 0;
}
