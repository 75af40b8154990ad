#include "preview_mirroring.h"

namespace pipeline {

void PreviewMirroring::RenderPreview(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* source,
                                     IBaseFilter* renderer) {
    filter_ = tolvi::media::MakePreviewMirror(mirrored_);
    if (filter_) {
        if (SUCCEEDED(graph->AddFilter(filter_.Get(), L"PreviewMirror"))) {
            if (SUCCEEDED(builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source, filter_.Get(), renderer)))
                return;
            graph->RemoveFilter(filter_.Get());
        }
        filter_.Reset();
    }
    builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source, nullptr, renderer);
}

}  // namespace pipeline
