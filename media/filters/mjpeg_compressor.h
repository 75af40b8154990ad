#pragma once
// The program's MJPEG compressor: a transform filter that takes RGB24, RGB32 or YUY2 pictures
// and gives MJPG (every frame one JPEG, every frame a key frame), placed between a capture
// stream and the AVI multiplexer.
//
// It never encodes on the thread that delivers to it (a camera's streaming thread): each frame
// is copied into a bounded queue and encoded by worker threads (as many as the machine has
// cores, at least two), and the JPEGs go downstream in the order the frames came, with their
// time stamps, from a thread of the filter's own. When the queue is full the frame is dropped
// and counted, never waited for; the multiplexer places frames by their times, so a dropped
// one leaves its slot empty and the recording keeps its timing.
#include <atomic>
#include <memory>
#include <mutex>

#include "filterkit/filter.h"
#include "filterkit/media_type.h"
#include "media/jpeg/jpeg_codec.h"

namespace tolvi::media {

class EncodingQueue;
class CompressorInputPin;
class CompressorOutputPin;

struct CompressorSettings {
    float Quality = kJpegQuality;
    unsigned Workers = 0;                          // 0: as many as the machine's cores, at least two
    size_t Capacity = 0;                           // frames on their way at most; 0: the workers' and a few more
    JpegEncoder::OptionsObserver OptionsObserver;  // sees each frame's encoder options
};

class MjpegCompressor : public filterkit::Filter {
public:
    explicit MjpegCompressor(CompressorSettings settings);
    ~MjpegCompressor() override;

    // Frames dropped (the queue was full, or the encoder failed) and handed on since the
    // filter last left Stopped.
    std::uint64_t DroppedFrames() const;
    std::uint64_t DeliveredFrames() const;
    // The worker threads and the queue's room while streaming (0 while stopped).
    unsigned Workers() const;
    size_t Capacity() const;

protected:
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnStop() override;

private:
    friend class CompressorInputPin;
    friend class CompressorOutputPin;
    HRESULT Receive(IMediaSample* sample);
    void EndOfStream();
    void BeginFlush();

    CompressorSettings settings_;
    CompressorInputPin* input_;
    CompressorOutputPin* output_;
    // The queue is made and ended under its own lock, which the streaming thread takes only to
    // push a frame (never while waiting for anything).
    mutable std::mutex queue_lock_;
    std::unique_ptr<EncodingQueue> queue_;  // while paused or running
    std::atomic<HRESULT> downstream_result_{S_OK};
    std::atomic<std::uint64_t> dropped_before_{0};
    std::atomic<std::uint64_t> delivered_before_{0};
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<MjpegCompressor> MakeMjpegCompressor(CompressorSettings settings = {});

// The MJPG type the compressor gives for an input of that type (RGB24, RGB32 or YUY2 with a
// VIDEOINFOHEADER); empty for any other.
filterkit::MediaType MjpegTypeFor(const AM_MEDIA_TYPE& input);

}  // namespace tolvi::media
