// The filter base: IBaseFilter (with IMediaFilter and IPersist), the state machine
// Stopped / Paused / Running, the reference clock, the graph it joined, its pins and the
// events it sends to the graph.
//
// A filter derives from Filter, adds its pins with AddPin (the filter owns them; their
// reference counts are the filter's) and overrides the hooks it needs:
//   QueryExtraInterface  further interfaces of the filter (IAMFilterMiscFlags, ...)
//   OnPause / OnRun / OnStop  called after the pins have been made active or inactive
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filterkit/com_object.h"

namespace filterkit {

class Pin;

class Filter : public IBaseFilter {
public:
    explicit Filter(const CLSID& clsid);
    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // Serialises state changes and connections (pins take it too). Never held while a
    // sample is delivered.
    std::recursive_mutex& StateLock() { return state_lock_; }
    FILTER_STATE State() const { return state_.load(); }
    // The stream time origin given to Run.
    REFERENCE_TIME StartTime() const { return start_time_; }
    ComPtr<IReferenceClock> Clock() const;
    // The graph the filter is in (not referenced: the graph owns the filter), or null.
    IFilterGraph* Graph() const { return graph_; }
    const std::wstring& Name() const { return name_; }
    // Sends an event to the graph through IMediaEventSink; E_UNEXPECTED outside a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    size_t PinCount() const { return pins_.size(); }
    Pin* PinAt(size_t index) const { return index < pins_.size() ? pins_[index].get() : nullptr; }

protected:
    // Adds a pin at the end of the pin list; the filter owns it from then on.
    void AddPin(std::unique_ptr<Pin> pin);
    // Removes every pin; only when none is connected (while building the filter).
    void RemoveAllPins();
    // When a live source says in Paused that it cannot cue: once one of its output pins is
    // connected (a camera), or always (a sound card's capture filter, connected or not).
    enum class CannotCue { OnceConnected, Always };
    // A live source: Pause and Run answer S_OK, GetState in Paused answers VFW_S_CANT_CUE as
    // cannotCue says (there is nothing to cue before it runs).
    void SetLiveSource(bool live, CannotCue cannotCue = CannotCue::OnceConnected) {
        live_source_ = live;
        cannot_cue_ = cannotCue;
    }

    virtual HRESULT QueryExtraInterface(REFIID riid, void** ppv);
    virtual HRESULT OnPause(FILTER_STATE previous);
    virtual HRESULT OnRun(REFERENCE_TIME start);
    virtual HRESULT OnStop();

private:
    LONG refs_ = 1;
    CLSID clsid_;
    mutable std::recursive_mutex state_lock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    REFERENCE_TIME start_time_ = 0;
    ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;
    IMediaEventSink* event_sink_ = nullptr;  // the graph's; not referenced, like graph_
    std::wstring name_;
    bool live_source_ = false;
    CannotCue cannot_cue_ = CannotCue::OnceConnected;
    std::vector<std::unique_ptr<Pin>> pins_;
};

}  // namespace filterkit
