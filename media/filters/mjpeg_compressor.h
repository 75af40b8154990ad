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
//
// End of stream and new segments go downstream after the frames that came before them. A flush
// forgets the frames on their way and passes EndFlush on only once the frame downstream is being
// handed is back. A refusal from downstream ends the stream (upstream's next sample is refused
// with it) until the next flush or stop. A frame that cannot be copied, encoded or held in a
// buffer is dropped and counted; when frames keep failing the graph is told (EC_ERRORABORT).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "filterkit/media_type.h"
#include "filterkit/transform_filter.h"
#include "media/filters/encoding_queue.h"
#include "media/jpeg/jpeg_codec.h"
#include "media/picture/picture_layout.h"

namespace tolvi::media {

struct CompressorSettings {
    float Quality = kJpegQuality;
    unsigned Workers = 0;                          // 0: as many as the machine's cores, at least two
    size_t Capacity = 0;                           // frames on their way at most; 0: the workers' and a few more
    JpegEncoder::OptionsObserver OptionsObserver;  // sees each frame's encoder options
};

class MjpegCompressor : public filterkit::TransformFilter {
public:
    explicit MjpegCompressor(CompressorSettings settings);
    ~MjpegCompressor() override;

    // Frames dropped (the queue was full, a sample shorter than a picture, a frame that could not
    // be copied, encoded or held) and handed on since the filter last left Stopped.
    std::uint64_t DroppedFrames() const;
    std::uint64_t DeliveredFrames() const;
    // The worker threads and the queue's room while streaming (0 while stopped).
    unsigned Workers() const;
    size_t Capacity() const;

protected:
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnStop() override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetOutputType(size_t index, filterkit::MediaType& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

private:
    // One JPEG downstream as a key frame with its frame's times.
    EncodingQueue::Handed DeliverFrame(const EncodedFrame& frame);
    HRESULT PassOnInTurn(std::function<void()> event);

    CompressorSettings settings_;
    PictureLayout layout_;  // the input's, while it is connected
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
