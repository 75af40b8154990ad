// A test source filter that delivers a fixed list of samples (with the time stamps given)
// as fast as the graph takes them once it runs (or once a gate opens), sends end of stream
// as often as asked, then signals that it is done. It lets a test drop frames or send sound
// in any buffer size.
#pragma once
#include "filterkit/filter.h"
#include "filterkit/output_pin.h"

#include <thread>
#include <vector>

struct ScriptedSample {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    std::vector<std::uint8_t> data;
};

class ScriptedSource;

class ScriptedOutput : public filterkit::OutputPin {
public:
    ScriptedOutput(ScriptedSource& source, const filterkit::MediaType& type, long bufferSize);

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;

private:
    filterkit::MediaType type_;
    long buffer_size_;
};

class ScriptedSource : public filterkit::Filter {
public:
    ScriptedSource(const filterkit::MediaType& type, std::vector<ScriptedSample> samples);
    ~ScriptedSource() override;

    IPin* Output() const { return PinAt(0); }
    // Signalled once every sample was delivered (or the delivery failed).
    HANDLE Done() const { return done_; }
    HRESULT DeliveryResult() const { return result_; }
    // Before Run: end of stream sent this many times after the samples (none by default).
    void SetEndsOfStream(int count) { ends_of_stream_ = count; }
    // Before Run: delivery waits until this event is signalled (the caller keeps it).
    void SetGate(HANDLE gate) { gate_ = gate; }

protected:
    HRESULT OnRun(REFERENCE_TIME start) override;
    HRESULT OnStop() override;

private:
    void Deliver();

    std::vector<ScriptedSample> samples_;
    std::thread thread_;
    HANDLE done_;
    HANDLE gate_ = nullptr;
    int ends_of_stream_ = 0;
    HRESULT result_ = S_OK;
};

filterkit::ComPtr<ScriptedSource> MakeScriptedSource(const filterkit::MediaType& type,
                                                     std::vector<ScriptedSample> samples);
