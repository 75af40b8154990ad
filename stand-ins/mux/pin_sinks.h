// The multiplexer's ways of writing its file through the pin it is connected to: the
// downstream pin's IStream (what a file writer offers), or else samples whose start time is
// their byte offset, delivered through IMemInputPin.
#pragma once
#include "avi/byte_sink.h"

#include "filterkit/output_pin.h"

namespace tolvi::standins {

class StreamSink : public avi::ByteSink {
public:
    explicit StreamSink(IStream* stream) : stream_(stream) {}
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

private:
    filterkit::ComPtr<IStream> stream_;
};

class SampleSink : public avi::ByteSink {
public:
    explicit SampleSink(filterkit::OutputPin& pin) : pin_(pin) {}
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

private:
    filterkit::OutputPin& pin_;
};

}  // namespace tolvi::standins
