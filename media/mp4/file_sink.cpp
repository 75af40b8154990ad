#include "file_sink.h"

#include <windows.h>

namespace tolvi::mp4 {

namespace {

// The file's failures as the sink raises them: the system's error code.
void ThrowOnFailure(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return;
    const int code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : int(hr);
    throw WriteError(code, std::system_category(), what);
}

}  // namespace

FileSink::FileSink(const std::wstring& path, FileCreation creation) {
    ThrowOnFailure(
        file_.Open(path, creation == FileCreation::CreateNew ? avi::File::Mode::CreateNew : avi::File::Mode::Replace),
        "CreateFileW");
}

void FileSink::Append(std::span<const std::uint8_t> bytes) {
    ThrowOnFailure(file_.WriteAt(end_, bytes), "WriteFile");
    end_ += bytes.size();
}

bool FileSink::CutBack(std::uint64_t size) noexcept {
    if (FAILED(file_.SetSize(size))) return false;
    end_ = size;
    return true;
}

void FileSink::Flush() { ThrowOnFailure(file_.Flush(), "FlushFileBuffers"); }

}  // namespace tolvi::mp4
