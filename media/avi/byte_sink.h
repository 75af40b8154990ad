// Where the AVI writer puts its bytes: a file, an IStream, or memory in tests.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace tolvi::avi {

// Thrown by a sink whose write failed; carries the system's error code (an HRESULT).
class WriteError : public std::runtime_error {
public:
    WriteError(long code, const std::string& what) : std::runtime_error(what), code_(code) {}
    long Code() const { return code_; }

private:
    long code_;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all of `bytes` starting at `offset`, growing the target as needed.
    // Throws WriteError when the bytes could not all be written.
    virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Cuts the target to `size` bytes where it can; false where it cannot.
    virtual bool Truncate(std::uint64_t size) noexcept = 0;
};

}  // namespace tolvi::avi
