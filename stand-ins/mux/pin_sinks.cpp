#include "pin_sinks.h"

#include <algorithm>
#include <cstring>

namespace tolvi::standins {

void StreamSink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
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

void SampleSink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        filterkit::ComPtr<IMediaSample> sample;
        HRESULT hr = pin_.GetDeliveryBuffer(sample);
        BYTE* buffer = nullptr;
        if (SUCCEEDED(hr)) hr = sample->GetPointer(&buffer);
        if (FAILED(hr)) throw avi::WriteError(hr, "no buffer for the output");
        const std::size_t part = std::min<std::size_t>(bytes.size(), std::size_t(sample->GetSize()));
        if (part == 0) throw avi::WriteError(E_UNEXPECTED, "output buffers are empty");
        std::memcpy(buffer, bytes.data(), part);
        sample->SetActualDataLength(long(part));
        REFERENCE_TIME start = REFERENCE_TIME(offset);
        REFERENCE_TIME stop = start + REFERENCE_TIME(part);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        hr = pin_.Deliver(sample.Get());
        if (hr != S_OK) throw avi::WriteError(FAILED(hr) ? hr : E_FAIL, "the output refused the data");
        bytes = bytes.subspan(part);
        offset += part;
    }
}

}  // namespace tolvi::standins
