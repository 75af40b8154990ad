// A source and a sink in memory: the fuzz target and tests read and write AVI files there.
#pragma once
#include "byte_sink.h"
#include "byte_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tolvi::avi {

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const override {
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) throw ReadError(-1, "read past the end");
        if (!bytes.empty()) std::memcpy(bytes.data(), bytes_.data() + offset, bytes.size());
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class MemorySink : public ByteSink {
public:
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const std::uint64_t end = offset + bytes.size();
        if (end > bytes_.size()) bytes_.resize(std::size_t(end));
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(offset));
    }
    bool Truncate(std::uint64_t size) noexcept override {
        if (size < bytes_.size()) bytes_.resize(std::size_t(size));
        return true;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tolvi::avi
