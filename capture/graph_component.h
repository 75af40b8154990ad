#pragma once
// A component that brings a filter into a TFilterGraph: attached to the graph component,
// it gets a new filter instance each time the graph becomes active, added to the graph
// under the component's name, and loses it when the graph is released.
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>
#include <utility>

namespace capture {

using Microsoft::WRL::ComPtr;

class TFilterGraph;

class TGraphComponent {
public:
    explicit TGraphComponent(std::wstring name) : name_(std::move(name)) {}
    virtual ~TGraphComponent();
    TGraphComponent(const TGraphComponent&) = delete;
    TGraphComponent& operator=(const TGraphComponent&) = delete;

    const std::wstring& Name() const { return name_; }

    // Attaches to graph (null detaches). Attaching to an active graph adds the filter at
    // once; detaching from one takes it out.
    void SetFilterGraph(TFilterGraph* graph);
    TFilterGraph* FilterGraph() const { return graph_; }

    // The filter instance while the graph is active; "Interface not supported" when there
    // is none (the graph is inactive or the filter could not be made).
    IBaseFilter* QueryBaseFilter() const;
    bool HasFilterInstance() const { return filter_ != nullptr; }

protected:
    // A new filter instance, or null when none can be made.
    virtual ComPtr<IBaseFilter> CreateFilterInstance() = 0;
    // Called while the filter is still in the graph, before it is taken out and released.
    virtual void BeforeRelease() {}
    // Called when the graph is about to run.
    virtual void BeforeRun() {}

private:
    friend class TFilterGraph;
    std::wstring name_;
    TFilterGraph* graph_ = nullptr;
    ComPtr<IBaseFilter> filter_;
};

}  // namespace capture
