// Where the MP4 writer puts its bytes: a file, or memory in tests. A fragmented file is only
// ever added to at its end.
#pragma once
#include <cstdint>
#include <span>
#include <system_error>

namespace tolvi::mp4 {

// What a sink throws when a write fails: the system's error code (on Windows a Win32 error
// code, ERROR_DISK_FULL for instance, in std::system_category()).
using WriteError = std::system_error;

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of `bytes` after what was written before, in one write to the system where it
    // can (a process that dies then leaves the piece whole or absent). Throws WriteError when
    // they could not all be written (some of them may have been).
    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
    // Cuts what was written back to its first `size` bytes where it can; false where it cannot.
    virtual bool CutBack(std::uint64_t size) noexcept = 0;
    // Hands what was written to the storage (the file's buffers to the disk). Throws WriteError.
    virtual void Flush() = 0;
};

}  // namespace tolvi::mp4
