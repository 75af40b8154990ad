// Where the MP4 writer puts its bytes: a file, or memory in tests. A fragmented file is only
// ever added to at its end.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace tolvi::mp4 {

// Thrown by a sink whose write failed; carries the system's error code (an HRESULT).
class WriteError : public std::runtime_error {
public:
    WriteError(long code, const std::string& what) : std::runtime_error(what), code_(code) {}
    long Code() const { return code_; }

private:
    long code_;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of `bytes` after what was written before. Throws WriteError when they could
    // not all be written (some of them may have been).
    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
    // Hands what was written to the storage (the file's buffers to the disk). Throws WriteError.
    virtual void Flush() = 0;
};

}  // namespace tolvi::mp4
