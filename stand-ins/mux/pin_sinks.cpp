#include "pin_sinks.h"

#include <algorithm>
#include <string>

namespace tolvi::standins {

void StreamSink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    HRESULT hr = stream_->Seek(to, STREAM_SEEK_SET, nullptr);
    while (SUCCEEDED(hr) && !bytes.empty()) {
        const ULONG part = ULONG(std::min<std::size_t>(bytes.size(), 1u << 30));
        ULONG written = 0;
        hr = stream_->Write(bytes.data(), part, &written);
        if (SUCCEEDED(hr) && written == 0) hr = STG_E_MEDIUMFULL;
        bytes = bytes.subspan(std::min<std::size_t>(written, bytes.size()));
    }
    if (FAILED(hr)) throw avi::WriteError(hr, "writing to the output stream failed");
}

std::uint64_t RoomForFile(IStream* stream) {
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_DEFAULT)) || !stat.pwcsName) return 0;
    std::wstring folder = stat.pwcsName;
    CoTaskMemFree(stat.pwcsName);
    const auto slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
    return available.QuadPart + stat.cbSize.QuadPart;
}

bool StreamSink::Truncate(std::uint64_t size) noexcept {
    ULARGE_INTEGER to;
    to.QuadPart = size;
    return SUCCEEDED(stream_->SetSize(to));
}

}  // namespace tolvi::standins
