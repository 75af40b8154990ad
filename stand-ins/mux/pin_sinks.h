// The multiplexer writes its file through the IStream of the pin its output is connected
// to (what a file writer offers): seek, then write.
#pragma once
#include "media/avi/byte_sink.h"

#include "filterkit/com_object.h"

namespace tolvi::standins {

class StreamSink : public avi::ByteSink {
public:
    explicit StreamSink(IStream* stream) : stream_(stream) {}
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    bool Truncate(std::uint64_t size) noexcept override;

private:
    filterkit::ComPtr<IStream> stream_;
};

// The size the file behind the stream can reach: the free room on its disk plus what the
// file holds already; 0 when the stream names no file on a disk.
std::uint64_t RoomForFile(IStream* stream);

}  // namespace tolvi::standins
