// A test renderer for MEDIATYPE_Stream that has no IStream: it takes samples through
// IMemInputPin only and puts each at the byte offset its start time gives, in memory.
#pragma once
#include "filterkit/filter.h"
#include "filterkit/input_pin.h"

#include <mutex>
#include <vector>

class MemoryStreamSink : public filterkit::Filter {
public:
    MemoryStreamSink();
    IPin* Input() const { return PinAt(0); }
    std::vector<std::uint8_t> Bytes() const;
    void Put(std::uint64_t offset, const std::uint8_t* data, std::size_t size);

private:
    mutable std::mutex lock_;
    std::vector<std::uint8_t> bytes_;
};
