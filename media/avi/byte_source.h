// Where the AVI reader takes its bytes from: a file, or memory (tests, the fuzz target).
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace tolvi::avi {

// Thrown by a source whose read failed; carries the system's error code (an HRESULT).
class ReadError : public std::runtime_error {
public:
    ReadError(long code, const std::string& what) : std::runtime_error(what), code_(code) {}
    long Code() const { return code_; }

private:
    long code_;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size the source had when it was opened.
    virtual std::uint64_t Size() const = 0;
    // Reads all of `bytes` from `offset`. Throws ReadError when they could not all be read.
    virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const = 0;
};

}  // namespace tolvi::avi
