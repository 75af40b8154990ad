// A renderer for tests: one input pin that accepts any type of one major type, records
// every sample's times, length and (for video) the frame number read from its picture,
// and keeps audio bytes. Built on filterkit, like the devices themselves.
#pragma once

#include <cstdint>
#include <future>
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
    bool discontinuity = false;
    bool delivered_in_mta = false;  // the delivering thread joined the multithreaded apartment
};

class SampleSink final : public filterkit::Filter {
public:
    explicit SampleSink(const GUID& majorType);

    static filterkit::ComPtr<SampleSink> Make(const GUID& majorType);

    std::vector<ReceivedSample> Samples() const;
    std::vector<BYTE> AudioBytes() const;
    std::vector<BYTE> LastVideoFrame() const;  // the bytes of the last video sample
    filterkit::MediaType Connected() const;
    bool GotEndOfStream() const;
    void Clear();

    // From now on QueryAccept first has another thread ask the upstream pin for its media
    // types, as a graph that reconnects on a thread of its own does, and waits up to 2 s for
    // it. UpstreamAnsweredInTime: whether it answered (nullopt before any QueryAccept).
    void ProbeUpstreamOnQueryAccept();
    // The next sample is held for ms before Receive returns, as a downstream filter that
    // stalls holds up its upstream's thread.
    void HoldNextSample(DWORD ms);
    std::optional<bool> UpstreamAnsweredInTime() const;

private:
    class Input;
    friend class Input;
    void Record(IMediaSample* sample);
    void ProbeUpstream(IPin* upstream);

    GUID major_;
    mutable std::mutex mutex_;
    std::vector<ReceivedSample> samples_;
    std::vector<BYTE> audio_;
    std::vector<BYTE> last_frame_;
    Input* input_;
    bool probe_upstream_ = false;
    DWORD hold_next_ms_ = 0;
    std::optional<bool> upstream_answered_;
    std::future<void> probe_;  // a late answer is waited for when the sink goes
};

}  // namespace tolvi::test
