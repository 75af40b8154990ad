// Repairs an AVI file that a recording left incomplete (the recording process died: zero sizes
// in the headers, no index, perhaps a chunk cut off at the end), or whose sizes, counts or
// indexes disagree with its chunks. The chunks on the disk are written again, in their order,
// through the AVI writer into a copy beside the file (avi_rebuild.h), "<name> (repaired).avi",
// with the headers' true sizes and counts, the OpenDML indexes and a legacy index. The copy is
// created as a new file: where the name is taken (by a file or a link), " (repaired 2).avi" and
// on. It is flushed to the disk before the repair says it is done. The file itself is only read.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvi::avi {

enum class RepairOutcome {
    Repaired,      // the copy was written
    AlreadyWhole,  // nothing to repair: no copy made
    NotAvi,        // the file is no AVI: no copy made
    Cancelled,     // stopped on request: the unfinished copy was removed
};

struct RepairResult {
    RepairOutcome outcome = RepairOutcome::NotAvi;
    std::wstring copy;                 // the repaired copy's path (when Repaired)
    std::uint64_t video_frames = 0;    // in the copy: the frames of the first video stream holding any
    std::uint64_t sound_blocks = 0;    // the blocks of the first sound stream holding any
    double seconds = 0;                // that video stream's length
    std::uint64_t bytes_left_out = 0;  // of the original, after its last whole chunk
};

struct RepairControl {
    // How far the repair is: done out of total, in bytes (may be empty). Called on the
    // repairing thread.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Set from any thread to stop the repair (may be null).
    const std::atomic<bool>* cancel = nullptr;
};

// "<folder>\<name> (repaired).avi" for "<folder>\<name>.<extension>"; from `number` 2 on,
// "<folder>\<name> (repaired <number>).avi".
std::wstring RepairedCopyPath(const std::wstring& path, unsigned number = 1);

// Repairs `path` into the first RepairedCopyPath(path, n) whose name is free. A read or write
// that fails, or a file that holds nothing to repair or more streams than an AVI can hold,
// raises media::Error naming the file; the unfinished copy is removed then too.
RepairResult RepairAvi(const std::wstring& path, const RepairControl& control = {});

}  // namespace tolvi::avi
