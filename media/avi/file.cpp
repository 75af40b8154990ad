#include "file.h"

#include "positioned_io.h"

namespace tolvi::avi {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

HRESULT File::Open(const std::wstring& path, Mode mode) {
    Close();
    const DWORD disposition = mode == Mode::Replace     ? CREATE_ALWAYS
                              : mode == Mode::CreateNew ? CREATE_NEW
                                                        : OPEN_ALWAYS;
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen() ? S_OK : LastErrorResult();
}

void File::Close() {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

HRESULT File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) return E_UNEXPECTED;
    return TransferAt(offset, bytes, HRESULT_FROM_WIN32(ERROR_DISK_FULL),
                      [this](const std::uint8_t* data, DWORD size, DWORD* moved, OVERLAPPED* at) {
                          return WriteFile(handle_, data, size, moved, at);
                      });
}

HRESULT File::SetSize(std::uint64_t size) {
    if (!IsOpen()) return E_UNEXPECTED;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return LastErrorResult();
    return S_OK;
}

HRESULT File::Size(std::uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!IsOpen() || !GetFileSizeEx(handle_, &value)) return IsOpen() ? LastErrorResult() : E_UNEXPECTED;
    size = std::uint64_t(value.QuadPart);
    return S_OK;
}

HRESULT File::Flush() {
    if (!IsOpen()) return E_UNEXPECTED;
    return FlushFileBuffers(handle_) ? S_OK : LastErrorResult();
}

}  // namespace tolvi::avi
