#include "filter_graph.h"

#include <algorithm>
#include <utility>

#include "errors.h"
#include "filterkit/timeline.h"
#include "pin_list.h"

namespace capture {

namespace {

constexpr wchar_t kEventWindowClass[] = L"TolviCaptureGraphEvents";

template <class T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
    ComPtr<T> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(object.GetAddressOf())));
    return object;
}

}  // namespace

TFilterGraph::~TFilterGraph() {
    if (graph_) {
        control_->Stop();  // nothing can be reported from here; the graph goes regardless
        ReleaseGraph();
    }
    for (TGraphComponent* component : components_) component->graph_ = nullptr;
    if (event_window_) DestroyWindow(event_window_);
}

void TFilterGraph::SetActive(bool active) {
    if (active)
        Activate();
    else
        Deactivate();
}

void TFilterGraph::Activate() {
    if (graph_) return;
    timeline::Mark("graph made");
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    auto builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    Check(builder->SetFiltergraph(graph.Get()));
    auto control = QueryInterface<IMediaControl>(graph.Get(), IID_IMediaControl);
    auto seeking = QueryInterface<IMediaSeeking>(graph.Get(), IID_IMediaSeeking);
    ComPtr<IMediaEventEx> events;
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(events.GetAddressOf()));
    EnsureEventWindow();

    graph_ = std::move(graph);
    builder_ = std::move(builder);
    control_ = std::move(control);
    seeking_ = std::move(seeking);
    events_ = std::move(events);
    if (events_ && event_window_)
        events_->SetNotifyWindow(reinterpret_cast<OAHWND>(event_window_), kGraphEventMessage, 0);
    // Entered in the running object table from the message queue: a start shows its first
    // picture sooner without waiting for the table's service. Without the window, at once.
    if (!event_window_ || !PostMessageW(event_window_, kRegisterGraphMessage, 0, 0)) RegisterInRunningObjectTable();
    for (TGraphComponent* component : components_) AddComponentFilter(*component);
}

void TFilterGraph::AddComponentFilter(TGraphComponent& component) {
    ComPtr<IBaseFilter> filter = component.CreateFilterInstance();
    if (filter && SUCCEEDED(graph_->AddFilter(filter.Get(), component.Name().c_str())))
        component.filter_ = std::move(filter);
    else
        component.filter_.Reset();
}

void TFilterGraph::Deactivate() {
    if (!graph_) return;
    Check(control_->Stop());
    ReleaseGraph();
}

void TFilterGraph::ReleaseGraph() noexcept {
    for (TGraphComponent* component : components_)
        if (component->filter_) component->BeforeRelease();
    for (TGraphComponent* component : components_) {
        if (!component->filter_) continue;
        graph_->RemoveFilter(component->filter_.Get());
        component->filter_.Reset();
    }
    if (events_) events_->SetNotifyWindow(0, 0, 0);
    rot_entry_.reset();
    events_.Reset();
    seeking_.Reset();
    control_.Reset();
    builder_.Reset();
    graph_.Reset();
}

bool TFilterGraph::IsComponentFilter(IBaseFilter* filter) const {
    return std::any_of(components_.begin(), components_.end(),
                       [filter](const TGraphComponent* component) { return component->filter_.Get() == filter; });
}

void TFilterGraph::ClearGraph() {
    if (!graph_) return;
    Check(control_->Stop());
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> enumerator;
    if (SUCCEEDED(graph_->EnumFilters(&enumerator)) && enumerator) {
        ComPtr<IBaseFilter> filter;
        while (enumerator->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK && filter)
            filters.push_back(filter);
    }
    for (const auto& filter : filters) {
        TPinList pins(filter.Get());
        for (int i = 0; i < pins.Count(); ++i) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pins.Items(i)->ConnectedTo(&peer)) && peer) Check(graph_->Disconnect(pins.Items(i)));
        }
    }
    for (const auto& filter : filters)
        if (!IsComponentFilter(filter.Get())) Check(graph_->RemoveFilter(filter.Get()));
}

void TFilterGraph::Run() {
    if (!graph_) return;
    timeline::Mark("graph built");
    for (TGraphComponent* component : components_)
        if (component->filter_) component->BeforeRun();
    timeline::Mark("Run called");
    Check(control_->Run());
    timeline::Mark("Run returned");
}

void TFilterGraph::Stop() {
    if (graph_) Check(control_->Stop());
}

HRESULT TFilterGraph::StopAndRelease() noexcept {
    if (!graph_) return S_OK;
    const HRESULT hr = control_->Stop();
    ReleaseGraph();
    return hr;
}

IGraphBuilder* TFilterGraph::GraphBuilder() const {
    if (!graph_) ThrowInterfaceNotSupported();
    return graph_.Get();
}

ICaptureGraphBuilder2* TFilterGraph::CaptureGraphBuilder() const {
    if (!builder_) ThrowInterfaceNotSupported();
    return builder_.Get();
}

IMediaSeeking* TFilterGraph::MediaSeeking() const {
    if (!seeking_) ThrowInterfaceNotSupported();
    return seeking_.Get();
}

IMediaControl* TFilterGraph::MediaControl() const {
    if (!control_) ThrowInterfaceNotSupported();
    return control_.Get();
}

void TFilterGraph::Attach(TGraphComponent& component) {
    components_.push_back(&component);
    component.graph_ = this;
    if (graph_) AddComponentFilter(component);
}

void TFilterGraph::Detach(TGraphComponent& component) {
    if (graph_ && component.filter_) {
        component.BeforeRelease();
        graph_->RemoveFilter(component.filter_.Get());
        component.filter_.Reset();
    }
    component.graph_ = nullptr;
    components_.erase(std::remove(components_.begin(), components_.end(), &component), components_.end());
}

void TFilterGraph::EnsureEventWindow() {
    if (event_window_) return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    if (!GetClassInfoW(instance, kEventWindowClass, &window_class)) {
        window_class.lpfnWndProc = EventWindowProc;
        window_class.hInstance = instance;
        window_class.lpszClassName = kEventWindowClass;
        RegisterClassW(&window_class);
    }
    event_window_ = CreateWindowExW(0, kEventWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (event_window_) SetWindowLongPtrW(event_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK TFilterGraph::EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRegisterGraphMessage) {
        if (auto* graph = reinterpret_cast<TFilterGraph*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            graph->RegisterInRunningObjectTable();
        return 0;
    }
    if (message == kGraphEventMessage) {
        if (auto* graph = reinterpret_cast<TFilterGraph*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            graph->DeliverEvents();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The graph active now, once: a request left from a graph released since finds the next one
// already entered, or none.
void TFilterGraph::RegisterInRunningObjectTable() noexcept {
    if (!graph_ || rot_entry_) return;
    rot_entry_ = std::make_unique<TRunningObjectEntry>(graph_.Get(), FilterGraphEntryName(graph_.Get()));
}

void TFilterGraph::DeliverEvents() noexcept {
    // Kept for the loop: a handler may release the graph.
    const ComPtr<IMediaEventEx> events = events_;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        if (OnGraphEvent) OnGraphEvent(code, param1, param2);
        events->FreeEventParams(code, param1, param2);
        if (events_ != events) break;
    }
}

}  // namespace capture
