#include "file.h"

#include <algorithm>

namespace tolvi::avi {
namespace {

HRESULT LastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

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
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr,
                          mode == Mode::Replace ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen() ? S_OK : LastError();
}

void File::Close() {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

HRESULT File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) return E_UNEXPECTED;
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD part = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), part, &written, &at)) return LastError();
        if (written == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        bytes = bytes.subspan(written);
        offset += written;
    }
    return S_OK;
}

HRESULT File::SetSize(std::uint64_t size) {
    if (!IsOpen()) return E_UNEXPECTED;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return LastError();
    return S_OK;
}

HRESULT File::Size(std::uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!IsOpen() || !GetFileSizeEx(handle_, &value)) return IsOpen() ? LastError() : E_UNEXPECTED;
    size = std::uint64_t(value.QuadPart);
    return S_OK;
}

HRESULT File::Flush() {
    if (!IsOpen()) return E_UNEXPECTED;
    return FlushFileBuffers(handle_) ? S_OK : LastError();
}

}  // namespace tolvi::avi
