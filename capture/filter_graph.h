#pragma once
// The graph component: while active it holds a DirectShow filter graph with its capture
// graph builder and the filters of the attached components (added in attach order under
// the components' names), and is entered in the running object table (once the thread that
// activated it handles its messages: the entry is a call into the system's object table
// service, which a preview starting need not wait for). Graph events arrive
// on the thread that activated it and are handed to OnGraphEvent; what becomes of an error
// among them is the program's affair.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <functional>
#include <memory>
#include <vector>

#include "graph_component.h"
#include "running_object_table.h"

namespace capture {

using Microsoft::WRL::ComPtr;

class TFilterGraph {
public:
    using GraphEventHandler = std::function<void(long code, LONG_PTR param1, LONG_PTR param2)>;
    // The message that tells the graph component's hidden window that events are waiting.
    static constexpr UINT kGraphEventMessage = 0x8001;
    // The message that tells it to enter the active graph in the running object table.
    static constexpr UINT kRegisterGraphMessage = 0x8002;

    TFilterGraph() = default;
    // Releases an active graph (stopped first) and detaches every component.
    ~TFilterGraph();
    TFilterGraph(const TFilterGraph&) = delete;
    TFilterGraph& operator=(const TFilterGraph&) = delete;

    bool Active() const { return graph_ != nullptr; }
    // true: when inactive, a new graph and capture graph builder, then each attached
    // component's filter. false: when active, the graph is stopped (a failed stop raises
    // and changes nothing), the components' filters are taken out and released, then the
    // graph; the components stay attached.
    void SetActive(bool active);
    // When active: stops the graph, disconnects every pin and removes every filter that is
    // not an attached component's. Failures raise. Nothing when inactive.
    void ClearGraph();
    // Lets each component prepare (the video window takes the picture into its owner),
    // then runs the graph. Nothing when inactive.
    void Run();
    // Stops the graph. Nothing when inactive.
    void Stop();
    // For an end that can neither wait nor report (the session ending): stops the graph and
    // releases it whatever the stop answers, which is returned (S_OK when inactive).
    HRESULT StopAndRelease() noexcept;

    // While active; "Interface not supported" otherwise.
    IGraphBuilder* GraphBuilder() const;
    ICaptureGraphBuilder2* CaptureGraphBuilder() const;
    IMediaSeeking* MediaSeeking() const;
    IMediaControl* MediaControl() const;

    // The attached components in attach order.
    const std::vector<TGraphComponent*>& Components() const { return components_; }

    // Called for each graph event (EC_...) from the graph component's window procedure: it
    // must not raise (the program decides how its errors reach the user).
    GraphEventHandler OnGraphEvent;

private:
    friend class TGraphComponent;
    void Attach(TGraphComponent& component);
    void Detach(TGraphComponent& component);
    void Activate();
    void Deactivate();
    void ReleaseGraph() noexcept;
    void AddComponentFilter(TGraphComponent& component);
    bool IsComponentFilter(IBaseFilter* filter) const;
    void EnsureEventWindow();
    void DeliverEvents() noexcept;
    void RegisterInRunningObjectTable() noexcept;
    static LRESULT CALLBACK EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<TGraphComponent*> components_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IMediaEventEx> events_;
    std::unique_ptr<TRunningObjectEntry> rot_entry_;
    HWND event_window_ = nullptr;
};

}  // namespace capture
