#include "graph_component.h"

#include "errors.h"
#include "filter_graph.h"

namespace capture {

TGraphComponent::~TGraphComponent() {
    if (graph_) graph_->Detach(*this);
}

void TGraphComponent::SetFilterGraph(TFilterGraph* graph) {
    if (graph == graph_) return;
    if (graph_) graph_->Detach(*this);
    if (graph) graph->Attach(*this);
}

IBaseFilter* TGraphComponent::QueryBaseFilter() const {
    if (!filter_) ThrowInterfaceNotSupported();
    return filter_.Get();
}

}  // namespace capture
