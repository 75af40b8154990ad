#include "input_file.h"

#include "positioned_io.h"

namespace tolvi::avi {

HRESULT InputFile::Open(const std::wstring& path) {
    Close();
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return LastErrorResult();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        const HRESULT hr = LastErrorResult();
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

void InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    const HRESULT hr = handle_ == INVALID_HANDLE_VALUE
                           ? E_UNEXPECTED
                           : TransferAt(offset, bytes, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF),
                                        [this](std::uint8_t* data, DWORD size, DWORD* moved, OVERLAPPED* at) {
                                            return ReadFile(handle_, data, size, moved, at);
                                        });
    if (FAILED(hr)) throw ReadError(hr, "file read failed");
}

}  // namespace tolvi::avi
