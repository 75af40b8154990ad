#include "oriented_streams.h"

#include <uuids.h>

#include "recorded_picture.h"

namespace pipeline {

using tolvi::media::Orientation;

StreamStart OrientedStreams::Begin(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* camera,
                                   const GUID& category, Orientation orientation, const AM_MEDIA_TYPE* format) {
    const StreamStart camerasOwn{camera, &category, format};
    if (orientation.IsIdentity()) return camerasOwn;
    const bool preview = category == PIN_CATEGORY_PREVIEW;
    filterkit::ComPtr<tolvi::media::OrientationFilter> filter = tolvi::media::MakeOrientationFilter();
    if (filter && SUCCEEDED(filter->SetOrientation(orientation)) &&
        SUCCEEDED(graph->AddFilter(filter.Get(), preview ? L"PreviewOrientation" : L"CaptureOrientation"))) {
        if (SUCCEEDED(builder->RenderStream(&category, nullptr, camera, nullptr, filter.Get()))) {
            auto turned = tolvi::media::OrientedType(filter->Input().ConnectedType().Get(), orientation);
            if (turned) {
                (preview ? preview_ : capture_) = filter;
                formats_.push_back(std::move(*turned));
                return {static_cast<IBaseFilter*>(filter.Get()), nullptr, &formats_.back().Get()};
            }
        }
        graph->RemoveFilter(filter.Get());
    }
    refusal_ = L"Cannot turn the picture format " + (format ? ShortFormatText(*format) : L"of the camera") +
               L": the picture is shown and recorded as the camera gives it";
    return camerasOwn;
}

bool OrientedStreams::Apply(Orientation orientation) {
    if (!preview_ && !capture_) return false;
    for (auto* filter : {preview_.Get(), capture_.Get()})
        if (filter && FAILED(filter->SetOrientation(orientation))) return false;
    return true;
}

void OrientedStreams::LeaveCaptureOut(IGraphBuilder* graph) {
    if (capture_) graph->RemoveFilter(capture_.Get());
    capture_.Reset();
}

void OrientedStreams::GraphReleased() {
    preview_.Reset();
    capture_.Reset();
    formats_.clear();
    refusal_.reset();
}

}  // namespace pipeline
