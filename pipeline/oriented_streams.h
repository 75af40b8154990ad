#pragma once
// Rotation and the vertical flip correct how the camera is mounted, so every picture the graph
// gives comes out turned: the preview (and the frame Save Picture takes from its mirror) and the
// recorded picture, raw or compressed. A Start that asks for an orientation puts an orientation
// filter (media/filters/orientation_filter.h) at the head of each of the camera's two streams,
// the preview's and the capture's, and builds the rest of each stream from that filter's output.
// While the picture is not turned no filter is put in, and the graph is the one built without
// them.
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>
#include <deque>

#include "filterkit/com_object.h"
#include "filterkit/media_type.h"
#include "media/filters/orientation_filter.h"

namespace pipeline {

// Where a picture stream is built from, as the capture graph builder's RenderStream takes it:
// the camera with the pin category of the stream, or a filter's only output (no category); and
// the picture the stream carries there (null when it is not known).
struct StreamStart {
    IUnknown* Source = nullptr;
    const GUID* Category = nullptr;
    const AM_MEDIA_TYPE* Format = nullptr;
};

class OrientedStreams {
public:
    OrientedStreams() = default;
    OrientedStreams(const OrientedStreams&) = delete;
    OrientedStreams& operator=(const OrientedStreams&) = delete;

    // The head of the camera's stream of category (PIN_CATEGORY_PREVIEW or
    // PIN_CATEGORY_CAPTURE), turned as orientation says; format is the picture the camera gives
    // (null when it is not known). Unturned, or where the filter cannot take the camera's
    // picture (a compressed format, YUY2 by a quarter), it is the camera's own stream: the
    // picture then goes on as the camera gives it, and Refusal says why.
    StreamStart Begin(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* camera, const GUID& category,
                      tolvi::media::Orientation orientation, const AM_MEDIA_TYPE* format);

    // The orientation applied at once to the filters of the graph now held: true when every one
    // took it (a flip or a half turn, which keep the frame's type). False when the graph has to
    // be built again to show it: the sides would swap, or the graph holds no filter to turn with.
    bool Apply(tolvi::media::Orientation orientation);

    // The capture stream's filter taken out of graph: the recording it headed was left out (a
    // compressor refused), and a filter with nothing after it would fail the camera's stream.
    void LeaveCaptureOut(IGraphBuilder* graph);

    // Why the last Start's picture goes on unturned; none when it is turned as asked.
    const std::optional<std::wstring>& Refusal() const { return refusal_; }

    // A new graph is being built, or the one held was released with its filters.
    void GraphReleased();

private:
    // The filters at the head of the preview stream and the capture stream, while they stand
    // in the graph.
    filterkit::ComPtr<tolvi::media::OrientationFilter> preview_;
    filterkit::ComPtr<tolvi::media::OrientationFilter> capture_;
    // The turned pictures the streams carry, which StreamStart::Format points to.
    std::deque<filterkit::MediaType> formats_;
    std::optional<std::wstring> refusal_;
};

}  // namespace pipeline
