#include "file_sink.h"

#include <windows.h>

namespace tolvi::mp4 {

namespace {

[[noreturn]] void ThrowLastError(const char* what) {
    throw WriteError(int(GetLastError()), std::system_category(), what);
}

}  // namespace

FileSink::FileSink(const std::wstring& path, FileCreation creation)
    : file_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        creation == FileCreation::CreateNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr)) {
    if (file_ == INVALID_HANDLE_VALUE) ThrowLastError("CreateFileW");
}

FileSink::~FileSink() { CloseHandle(file_); }

void FileSink::Append(std::span<const std::uint8_t> bytes) {
    // The pieces a writer hands over are far below 4 GB; larger ones go in several writes.
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr)) ThrowLastError("WriteFile");
        if (written == 0) throw WriteError(ERROR_WRITE_FAULT, std::system_category(), "WriteFile wrote nothing");
        bytes = bytes.subspan(written);
    }
}

bool FileSink::CutBack(std::uint64_t size) noexcept {
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) return false;
    return true;
}

void FileSink::Flush() {
    if (!FlushFileBuffers(file_)) ThrowLastError("FlushFileBuffers");
}

}  // namespace tolvi::mp4
