#include "preview_mirroring.h"

namespace pipeline {

void PreviewMirroring::RenderPreview(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, const StreamStart& source,
                                     IBaseFilter* renderer) {
    filter_ = tolvi::media::MakePreviewMirror(mirrored_);
    if (filter_) {
        if (SUCCEEDED(graph->AddFilter(filter_.Get(), L"PreviewMirror"))) {
            if (SUCCEEDED(builder->RenderStream(source.Category, nullptr, source.Source, filter_.Get(), renderer)))
                return;
            graph->RemoveFilter(filter_.Get());
        }
        filter_.Reset();
    }
    builder->RenderStream(source.Category, nullptr, source.Source, nullptr, renderer);
}

}  // namespace pipeline
