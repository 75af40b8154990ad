#include "memory_stream_sink.h"

#include <cstring>

namespace {

// {0B6F3C52-8E1D-4C3A-B0F2-5A7D9E4C1B63}
const CLSID kMemoryStreamSinkClass = {0x0b6f3c52, 0x8e1d, 0x4c3a, {0xb0, 0xf2, 0x5a, 0x7d, 0x9e, 0x4c, 0x1b, 0x63}};

class SampleInput : public filterkit::InputPin {
public:
    explicit SampleInput(MemoryStreamSink& sink) : InputPin(sink, L"In"), sink_(sink) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        return mt.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT OnReceive(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* data = nullptr;
        if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data))) return E_FAIL;
        sink_.Put(std::uint64_t(start), data, std::size_t(sample->GetActualDataLength()));
        return S_OK;
    }

private:
    MemoryStreamSink& sink_;
};

}  // namespace

MemoryStreamSink::MemoryStreamSink() : Filter(kMemoryStreamSinkClass) { AddPin(std::make_unique<SampleInput>(*this)); }

std::vector<std::uint8_t> MemoryStreamSink::Bytes() const {
    std::lock_guard lock(lock_);
    return bytes_;
}

void MemoryStreamSink::Put(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(lock_);
    if (bytes_.size() < offset + size) bytes_.resize(offset + size);
    std::memcpy(bytes_.data() + offset, data, size);
}
