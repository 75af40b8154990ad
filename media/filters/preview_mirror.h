#pragma once
// The program's own filter on the preview stream: it shows the picture mirrored left to right
// while the form's flag says so, and hands a copy of the next frame, as the camera delivered it,
// to whoever asks (Save Picture). Only the preview passes through it, so recordings stay as the
// camera sees them.
//
// It works in place: the upstream allocator's samples are mirrored where they lie and passed on,
// and downstream is given that same allocator. Only when upstream marks its buffers read-only (a
// tee that hands one buffer to the preview and the capture stream alike) does it take buffers of
// its own and mirror while copying; those are committed only when the first mirrored frame
// needs one. Either way a frame is touched once when mirroring and not at all when not. Formats: RGB24, RGB32 and YUY2
// with a VIDEOINFOHEADER.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "filterkit/transform_filter.h"
#include "media/picture/picture_layout.h"

namespace tolvi::media {

// A request for one frame (Save Picture), filled on the streaming thread, taken on the
// requester's.
class FrameRequest {
public:
    explicit FrameRequest(std::function<void()> arrived) : arrived_(std::move(arrived)) {}
    // The frame once it came, handed over once; none before.
    std::optional<CapturedFrame> Take();

private:
    friend class PreviewMirror;
    void Fill(CapturedFrame frame);

    std::function<void()> arrived_;
    std::mutex lock_;
    std::optional<CapturedFrame> frame_;
};

class PreviewMirror : public filterkit::TransformFilter {
public:
    // mirrored is read for every frame; it must outlive the filter.
    explicit PreviewMirror(const std::atomic<bool>& mirrored);
    ~PreviewMirror() override;

    // Asks for the next frame that arrives, copied before it is mirrored, and returns at once:
    // the streaming thread fills the request and then runs arrived (which must not block, a
    // posted message for instance). A new request replaces one not yet filled. The filter
    // holds the request only until it is filled, cancelled or the filter is freed; the caller
    // may keep it as long as it likes, so a graph released meanwhile leaves it unfilled.
    std::shared_ptr<FrameRequest> RequestFrame(std::function<void()> arrived);
    void CancelFrameRequest();

    // The filter's input is connected (it stands in a preview stream).
    bool InStream() const;
    // Downstream works with the upstream allocator's buffers (no copy, no allocator of its own).
    bool PassesAllocatorThrough() const;
    // The filter's own buffers are committed (a mirrored copy has needed one since the stream
    // started).
    bool HoldsBuffersOfItsOwn() const;

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    // One sample from upstream: the frame handed over when asked for, mirrored when wanted,
    // delivered downstream.
    HRESULT OnReceive(IMediaSample* sample) override;

private:
    HRESULT DeliverMirroredCopy(IMediaSample* sample, const std::uint8_t* data);

    const std::atomic<bool>& mirrored_;
    PictureLayout layout_;  // the input's, while it is connected

    std::mutex request_lock_;
    std::atomic<bool> frame_wanted_{false};
    std::shared_ptr<FrameRequest> request_;
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<PreviewMirror> MakePreviewMirror(const std::atomic<bool>& mirrored);

}  // namespace tolvi::media
