#pragma once
// "镜像" (mirror): the preview shown mirrored left to right. Each Start puts a new mirror filter
// (media/filters/preview_mirror.h), which reads the flag for every frame, into the preview
// stream; the filter also hands over the frame that Save Picture writes. The flag lasts across
// Start, Stop and device and format picks. Recordings stay as the camera sees them: only the
// preview passes through the filter.
#include <dshow.h>

#include <atomic>

#include "media/filters/preview_mirror.h"
#include "oriented_streams.h"

namespace pipeline {

class PreviewMirroring {
public:
    PreviewMirroring() = default;
    PreviewMirroring(const PreviewMirroring&) = delete;
    PreviewMirroring& operator=(const PreviewMirroring&) = delete;

    bool On() const { return mirrored_.load(); }
    void Toggle() { mirrored_ = !mirrored_.load(); }

    // Start's preview stream: from source through a new mirror filter to renderer. Where the
    // filter cannot stand in the stream (a format it does not take), the preview is built without
    // it: the picture shows, and neither mirroring nor Save Picture is offered.
    void RenderPreview(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, const StreamStart& source,
                       IBaseFilter* renderer);
    // The filter in the preview stream of the graph now held; null when there is none.
    const filterkit::ComPtr<tolvi::media::PreviewMirror>& Filter() const { return filter_; }
    // The graph was released, and the filter with it. A picture asked for is not filled by this
    // graph any more; Save Picture's wait ends the request.
    void GraphReleased() {
        if (filter_) filter_->CancelFrameRequest();
        filter_.Reset();
    }

private:
    // Declared first: the filter reads the flag as long as it lives.
    std::atomic<bool> mirrored_{false};
    filterkit::ComPtr<tolvi::media::PreviewMirror> filter_;
};

}  // namespace pipeline
