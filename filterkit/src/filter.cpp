#include "filterkit/filter.h"

#include <algorithm>
#include <cstring>

#include "filterkit/enumerators.h"
#include "filterkit/pin.h"

namespace filterkit {

Filter::Filter(const CLSID& clsid) : clsid_(clsid) { ModuleObjectCreated(); }

Filter::~Filter() {
    pins_.clear();
    ModuleObjectDestroyed();
}

HRESULT Filter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        return ReturnInterface(static_cast<IBaseFilter*>(this), ppv);
    return QueryExtraInterface(riid, ppv);
}

ULONG Filter::AddRef() { return InterlockedIncrement(&refs_); }

ULONG Filter::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left != 0) return left;
    // Streaming threads still use the pins and the derived filter: stop them while the whole
    // object is alive. The count is held up meanwhile so references taken and dropped while
    // stopping do not free the filter a second time.
    if (state_ != State_Stopped) {
        refs_ = 1;
        Stop();
    }
    delete this;
    return 0;
}

HRESULT Filter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT Filter::Stop() {
    std::lock_guard lock(state_lock_);
    if (state_ == State_Stopped) return S_OK;
    HRESULT result = S_OK;
    // Decommitting first releases a streaming thread that waits for a buffer.
    for (auto& pin : pins_) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    const HRESULT hr = OnStop();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    state_ = State_Stopped;
    return result;
}

HRESULT Filter::Pause() {
    std::lock_guard lock(state_lock_);
    const FILTER_STATE previous = state_;
    if (previous == State_Paused) return S_OK;
    if (previous == State_Stopped) {
        for (auto& pin : pins_) {
            if (!pin->IsConnected()) continue;
            const HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                for (auto& p : pins_) p->Inactive();
                return hr;
            }
        }
    }
    state_ = State_Paused;
    const HRESULT hr = OnPause(previous);
    if (FAILED(hr)) {
        if (previous == State_Stopped) {
            for (auto& p : pins_) p->Inactive();
        }
        state_ = previous;
        return hr;
    }
    return S_OK;
}

HRESULT Filter::Run(REFERENCE_TIME start) {
    std::lock_guard lock(state_lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    start_time_ = start;
    state_ = State_Running;
    const HRESULT hr = OnRun(start);
    if (FAILED(hr)) {
        state_ = State_Paused;
        return hr;
    }
    return S_OK;
}

HRESULT Filter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    if (!live_source_ || *state != State_Paused) return S_OK;
    if (cannot_cue_ == CannotCue::Always) return VFW_S_CANT_CUE;
    // A live source has nothing to cue while paused, once it has somewhere to deliver to.
    std::lock_guard lock(state_lock_);
    for (auto& pin : pins_)
        if (pin->Direction() == PINDIR_OUTPUT && pin->IsConnected()) return VFW_S_CANT_CUE;
    return S_OK;
}

HRESULT Filter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard lock(state_lock_);
    clock_ = clock;
    return S_OK;
}

HRESULT Filter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard lock(state_lock_);
    *clock = clock_.Get();
    if (*clock) (*clock)->AddRef();
    return S_OK;
}

ComPtr<IReferenceClock> Filter::Clock() const {
    std::lock_guard lock(state_lock_);
    return clock_;
}

HRESULT Filter::EnumPins(IEnumPins** pins) {
    std::lock_guard lock(state_lock_);
    std::vector<ComPtr<IPin>> snapshot;
    snapshot.reserve(pins_.size());
    for (auto& pin : pins_) snapshot.emplace_back(static_cast<IPin*>(pin.get()));
    return CreatePinEnumerator(std::move(snapshot), pins);
}

HRESULT Filter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    std::lock_guard lock(state_lock_);
    for (auto& p : pins_) {
        if (p->Name() == id) return ReturnInterface(static_cast<IPin*>(p.get()), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT Filter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard lock(state_lock_);
    const size_t count = std::min(name_.size(), static_cast<size_t>(MAX_FILTER_NAME - 1));
    std::memcpy(info->achName, name_.data(), count * sizeof(WCHAR));
    info->achName[count] = L'\0';
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

HRESULT Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard lock(state_lock_);
    graph_ = graph;
    name_ = name ? name : L"";
    event_sink_ = nullptr;
    if (graph) {
        // The sink is the graph itself: keeping a reference would keep the graph alive.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            event_sink_ = sink;
            sink->Release();
        }
    }
    return S_OK;
}

HRESULT Filter::QueryVendorInfo(LPWSTR* info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT Filter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = event_sink_;
    if (!sink) return E_UNEXPECTED;
    return sink->Notify(code, param1, param2);
}

void Filter::AddPin(std::unique_ptr<Pin> pin) {
    std::lock_guard lock(state_lock_);
    pins_.push_back(std::move(pin));
}

void Filter::RemoveAllPins() {
    std::lock_guard lock(state_lock_);
    pins_.clear();
}

HRESULT Filter::QueryExtraInterface(REFIID, void**) { return E_NOINTERFACE; }
HRESULT Filter::OnPause(FILTER_STATE) { return S_OK; }
HRESULT Filter::OnRun(REFERENCE_TIME) { return S_OK; }
HRESULT Filter::OnStop() { return S_OK; }

}  // namespace filterkit
