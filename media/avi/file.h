// An open Win32 file with positioned writes; closed when the object goes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

namespace tolvi::avi {

class File {
public:
    // Truncate it, write over it in place, or create it where no file (nor link) has the name.
    enum class Mode { Replace, WriteOver, CreateNew };

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    File& operator=(File&& other) noexcept;
    ~File() { Close(); }

    // Opens (creating it where missing) for writing; returns the failure as an HRESULT
    // (HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when CreateNew finds the name taken).
    HRESULT Open(const std::wstring& path, Mode mode);
    void Close();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    HRESULT WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    HRESULT SetSize(std::uint64_t size);
    HRESULT Size(std::uint64_t& size) const;
    HRESULT Flush();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace tolvi::avi
