// A file opened for reading only, with positioned reads; closed when the object goes. It is
// shared with writers: a program may still be writing the file that is read.
#pragma once
#include <windows.h>

#include "byte_source.h"

#include <cstdint>
#include <string>

namespace tolvi::avi {

class InputFile : public ByteSource {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() override { Close(); }

    // Opens an existing file; returns the failure as an HRESULT.
    HRESULT Open(const std::wstring& path);
    void Close();

    // Reads all of `bytes` from `offset`; throws ReadError (ERROR_HANDLE_EOF past the end).
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const override;
    // The size when the file was opened.
    std::uint64_t Size() const override { return size_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
};

}  // namespace tolvi::avi
