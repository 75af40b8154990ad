// Drives one encoder transform (MFT) through its documented contract, synchronous or
// asynchronous: samples in (ProcessInput), what is ready out (ProcessOutput until it needs
// more input; an asynchronous one by its METransformNeedInput / METransformHaveOutput
// events), a new output type taken whenever it announces a stream change, and the end
// drained. The transform's types are set before Start().
#pragma once
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "media/mf/media_foundation.h"

namespace tolvi::mf {

struct EncodedSample {
    std::int64_t Time = 0;      // 100-nanosecond units
    std::int64_t Duration = 0;  // 0 when the transform gave none
    bool CleanPoint = false;    // a key frame (MFSampleExtension_CleanPoint)
    std::vector<std::uint8_t> Data;
};

class MftDriver {
public:
    // Takes the transform; an asynchronous one is unlocked (MF_TRANSFORM_ASYNC_UNLOCK) here, as
    // it must be before anything else is asked of it. Throws media::Error.
    MftDriver(const MediaFoundation& mf, Microsoft::WRL::ComPtr<IMFTransform> transform);
    ~MftDriver();
    MftDriver(const MftDriver&) = delete;
    MftDriver& operator=(const MftDriver&) = delete;

    IMFTransform* Transform() const { return transform_.Get(); }
    bool Asynchronous() const { return events_ != nullptr; }

    // Tells the transform that streaming begins (both types set). Throws media::Error.
    void Start();
    // One sample in; returns what came out meanwhile. Throws media::Error.
    std::vector<EncodedSample> Encode(IMFSample* sample);
    // Everything still held, then the transform needs input again. Throws media::Error.
    std::vector<EncodedSample> Drain();
    // Times the transform changed its output type (MF_E_TRANSFORM_STREAM_CHANGE); the owner reads
    // the new type from Transform()->GetOutputCurrentType.
    int StreamChanges() const { return streamChanges_; }

private:
    void ReadStreamInfo();
    enum class OutputResult { Taken, NeedMoreInput, StreamChanged };
    // Sync: ProcessOutput until the transform needs more input. Async: once per HaveOutput
    // (again after a stream change: the output it announced is still waiting).
    void CollectOutput(std::vector<EncodedSample>& out, bool untilNeedMoreInput);
    OutputResult ProcessOneOutput(std::vector<EncodedSample>& out);
    // Async: takes one event (waiting for it when `wait`); false when none was waiting.
    bool HandleEvent(std::vector<EncodedSample>& out, bool wait, bool& drainComplete);

    const MediaFoundation& mf_;
    Microsoft::WRL::ComPtr<IMFTransform> transform_;
    Microsoft::WRL::ComPtr<IMFMediaEventGenerator> events_;  // asynchronous transforms only
    MFT_OUTPUT_STREAM_INFO outputInfo_{};
    int inputsWanted_ = 0;  // async: METransformNeedInput not yet answered
    int streamChanges_ = 0;
    bool started_ = false;
};

}  // namespace tolvi::mf
