// A renderer for tests: one input pin that accepts any type of one major type, records
// every sample's times, length and (for video) the frame number read from its picture,
// and keeps audio bytes. Built on filterkit, like the devices themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "filterkit/filter.h"
#include "filterkit/input_pin.h"

namespace tolvi::test {

struct ReceivedSample {
    bool has_time = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    long length = 0;
    std::optional<std::uint32_t> frame_number;
};

class SampleSink final : public filterkit::Filter {
public:
    explicit SampleSink(const GUID& majorType);

    static filterkit::ComPtr<SampleSink> Make(const GUID& majorType);

    std::vector<ReceivedSample> Samples() const;
    std::vector<BYTE> AudioBytes() const;
    filterkit::MediaType Connected() const;
    bool GotEndOfStream() const;
    void Clear();

private:
    class Input;
    friend class Input;
    void Record(IMediaSample* sample);

    GUID major_;
    mutable std::mutex mutex_;
    std::vector<ReceivedSample> samples_;
    std::vector<BYTE> audio_;
    Input* input_;
};

}  // namespace tolvi::test
