#include "input_file.h"

#include <algorithm>

namespace tolvi::avi {
namespace {

HRESULT LastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

HRESULT InputFile::Open(const std::wstring& path) {
    Close();
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return LastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        const HRESULT hr = LastError();
        Close();
        return hr;
    }
    size_ = std::uint64_t(size.QuadPart);
    return S_OK;
}

void InputFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

HRESULT InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    if (handle_ == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD part = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD read = 0;
        if (!ReadFile(handle_, bytes.data(), part, &read, &at)) return LastError();
        if (read == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        bytes = bytes.subspan(read);
        offset += read;
    }
    return S_OK;
}

}  // namespace tolvi::avi
