// The AVI writer's bytes going straight to a file (tests and the benchmark).
#pragma once
#include "byte_sink.h"
#include "file.h"

namespace tolvi::avi {

class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const HRESULT hr = file_.WriteAt(offset, bytes);
        if (FAILED(hr)) throw WriteError(hr, "file write failed");
    }
    bool Truncate(std::uint64_t size) noexcept override { return SUCCEEDED(file_.SetSize(size)); }

private:
    File& file_;
};

}  // namespace tolvi::avi
