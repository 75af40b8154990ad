#include "capture_pin.h"

#include <evcode.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "filterkit/timeline.h"
#include "fault_switch.h"
#include "filterkit/filter.h"
#include "tolvi_devices/delivery_record.h"

namespace tolvi::devices {

using filterkit::MediaType;

CapturePin::CapturePin(filterkit::Filter& filter, std::wstring name, const GUID& category,
                       std::vector<MediaType> formats, FaultSwitch& faults)
    : OutputPin(filter, std::move(name)), category_(category), formats_(std::move(formats)), faults_(faults) {}

CapturePin::~CapturePin() { StopStreaming(); }

HRESULT CapturePin::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IAMStreamConfig) return filterkit::ReturnInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet) return filterkit::ReturnInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation)
        return filterkit::ReturnInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    if (riid == IID_IAMStreamControl) return filterkit::ReturnInterface(static_cast<IAMStreamControl*>(this), ppv);
    return OutputPin::QueryExtraInterface(riid, ppv);
}

bool CapturePin::FindSettableFormat(const AM_MEDIA_TYPE& mt, MediaType& format) const {
    for (const auto& ours : formats_) {
        if (SameFormat(mt, ours.Get())) {
            format = ours;
            return true;
        }
    }
    return false;
}

HRESULT CapturePin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    if (!chosen_.IsEmpty()) return SameFormat(mt, chosen_.Get()) ? S_OK : S_FALSE;
    MediaType format;
    return FindSettableFormat(mt, format) ? S_OK : S_FALSE;
}

HRESULT CapturePin::GetMediaType(size_t index, MediaType& mt) {
    if (!chosen_.IsEmpty()) {
        if (index > 0) return VFW_S_NO_MORE_ITEMS;
        mt = chosen_;
        return S_OK;
    }
    if (index >= formats_.size()) return VFW_S_NO_MORE_ITEMS;
    mt = formats_[index];
    return S_OK;
}

HRESULT CapturePin::SetFormat(AM_MEDIA_TYPE* mt) {
    MediaType format;
    filterkit::ComPtr<IPin> peer;
    filterkit::ComPtr<IFilterGraph> graph;
    {
        std::lock_guard lock(Owner().StateLock());
        if (Owner().State() != State_Stopped) return VFW_E_NOT_STOPPED;
        if (!mt) {  // back to the full list
            chosen_.Reset();
            return S_OK;
        }
        if (!FindSettableFormat(*mt, format)) return VFW_E_INVALIDMEDIATYPE;
        if (!IsConnected()) {
            chosen_ = format;
            return S_OK;
        }
        peer = Peer();
        graph = Owner().Graph();
    }
    // Connected: the peer must take the format, then the graph connects the pins again with
    // it. Both call back into this pin, so neither is called under the filter's lock.
    if (peer->QueryAccept(&format.Get()) != S_OK) return VFW_E_INVALIDMEDIATYPE;
    {
        std::lock_guard lock(Owner().StateLock());
        chosen_ = format;
    }
    if (!graph) return S_OK;
    filterkit::ComPtr<IFilterGraph2> graph2;
    if (SUCCEEDED(graph.As(&graph2))) return graph2->ReconnectEx(static_cast<IPin*>(this), &format.Get());
    return graph->Reconnect(static_cast<IPin*>(this));
}

HRESULT CapturePin::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    // The chosen format at once, even while the graph has yet to connect the pins with it.
    const MediaType& current = !chosen_.IsEmpty() ? chosen_ : IsConnected() ? ConnectedType() : formats_.front();
    *mt = current.CreateTaskMemCopy();
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CapturePin::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size) return E_POINTER;
    *count = static_cast<int>(CapsCount());
    *size = static_cast<int>(CapsSize());
    return S_OK;
}

HRESULT CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
    if (!mt || !caps) return E_POINTER;
    if (index < 0) return E_INVALIDARG;
    MediaType format;
    if (!CapsFormatAt(static_cast<size_t>(index), format)) return S_FALSE;
    *mt = format.CreateTaskMemCopy();
    if (!*mt) return E_OUTOFMEMORY;
    FillCaps(format.Get(), caps);
    return S_OK;
}

HRESULT CapturePin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

HRESULT CapturePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize, DWORD* returned) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data && !returned) return E_POINTER;
    if (returned) *returned = sizeof(GUID);
    if (!data) return S_OK;
    if (dataSize < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = category_;
    return S_OK;
}

HRESULT CapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT CapturePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    suggested_ = *props;
    return S_OK;
}

HRESULT CapturePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    *props = AllocatorProperties();
    return S_OK;
}

void CapturePin::ApplySuggestion(ALLOCATOR_PROPERTIES& request) const {
    if (suggested_.cBuffers > 0) request.cBuffers = suggested_.cBuffers;
    if (suggested_.cbAlign > 0) request.cbAlign = suggested_.cbAlign;
    if (suggested_.cbPrefix >= 0) request.cbPrefix = suggested_.cbPrefix;
}

namespace {
constexpr REFERENCE_TIME kCancel = std::numeric_limits<REFERENCE_TIME>::max();
}  // namespace

HRESULT CapturePin::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
    std::lock_guard lock(mutex_);
    if (start && *start == kCancel) {  // cancels a start not yet reached
        control_.dwFlags &= ~AM_STREAM_INFO_START_DEFINED;
        return S_OK;
    }
    if (!start) {  // now, without an event
        control_.dwFlags &= ~(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_DISCARDING);
        end_of_stream_due_ = false;
        return S_OK;
    }
    control_.tStart = *start;
    control_.dwStartCookie = cookie;
    control_.dwFlags |= AM_STREAM_INFO_START_DEFINED;
    return S_OK;
}

HRESULT CapturePin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
    std::lock_guard lock(mutex_);
    if (stop && *stop == kCancel) {
        control_.dwFlags &= ~(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA);
        return S_OK;
    }
    if (!stop) {  // now, without an event: the stream ends after the unit under way
        control_.dwFlags &= ~(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA);
        StreamStoppedLocked();
        wake_.notify_all();
        return S_OK;
    }
    control_.tStop = *stop;
    control_.dwStopCookie = cookie;
    control_.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (sendExtra)
        control_.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    else
        control_.dwFlags &= ~AM_STREAM_INFO_STOP_SEND_EXTRA;
    wake_.notify_all();
    return S_OK;
}

HRESULT CapturePin::GetInfo(AM_STREAM_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard lock(mutex_);
    *info = control_;
    return S_OK;
}

void CapturePin::StreamStoppedLocked() {
    if (!(control_.dwFlags & AM_STREAM_INFO_DISCARDING)) end_of_stream_due_ = true;
    control_.dwFlags |= AM_STREAM_INFO_DISCARDING;
}

CapturePin::UnitFate CapturePin::FateLocked(REFERENCE_TIME unitStart, long& event, DWORD& cookie) {
    event = 0;
    const REFERENCE_TIME at = start_ + unitStart;  // the unit's reference time
    DWORD& flags = control_.dwFlags;
    if ((flags & AM_STREAM_INFO_START_DEFINED) && at >= control_.tStart) {
        flags &= ~(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_DISCARDING);
        end_of_stream_due_ = false;
        if (control_.dwStartCookie != 0) {
            event = EC_STREAM_CONTROL_STARTED;
            cookie = control_.dwStartCookie;
        }
    }
    if ((flags & AM_STREAM_INFO_STOP_DEFINED) && at >= control_.tStop) {
        // The stop takes effect: this unit goes as the extra one when asked for, and end of
        // stream follows it at once.
        const bool extra = (flags & AM_STREAM_INFO_STOP_SEND_EXTRA) && !(flags & AM_STREAM_INFO_DISCARDING);
        flags &= ~(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA);
        StreamStoppedLocked();
        if (control_.dwStopCookie != 0) {
            event = EC_STREAM_CONTROL_STOPPED;
            cookie = control_.dwStopCookie;
        }
        return extra ? UnitFate::DeliverExtra : UnitFate::Discard;
    }
    if ((flags & AM_STREAM_INFO_START_DEFINED) && at < control_.tStart) flags |= AM_STREAM_INFO_DISCARDING;
    return (flags & AM_STREAM_INFO_DISCARDING) ? UnitFate::Discard : UnitFate::Deliver;
}

void CapturePin::StartStreaming() {
    if (thread_.joinable() || !IsConnected()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
        running_ = false;
        paused_at_ = 0;
        end_of_stream_due_ = false;
    }
    thread_ = std::thread([this] { StreamLoop(); });
}

void CapturePin::RunStreaming(REFERENCE_TIME start, IReferenceClock* clock) {
    std::lock_guard lock(mutex_);
    start_ = start;
    clock_ = clock;
    QueryPerformanceCounter(&run_counter_);
    running_ = true;
    wake_.notify_all();
}

void CapturePin::PauseStreaming() {
    std::lock_guard lock(mutex_);
    if (running_ && !clock_) paused_at_ = StreamTimeLocked();
    running_ = false;
    wake_.notify_all();
}

void CapturePin::StopStreaming() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_ = false;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    clock_.Reset();
}

REFERENCE_TIME CapturePin::StreamTimeLocked() const {
    if (clock_) {
        REFERENCE_TIME now = 0;
        clock_->GetTime(&now);
        return now - start_;
    }
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return paused_at_ + (counter.QuadPart - run_counter_.QuadPart) * 10000000 / frequency.QuadPart;
}

void CapturePin::StreamLoop() {
    // A worker of the multithreaded apartment, as a capture driver's streaming thread is: what
    // downstream filters do with COM on this thread must work.
    const filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    // The connected format does not change while the filter is active.
    const MediaType format = ConnectedType();
    DeliveryRecordWriter record(faults_.Instance(), Name());
    DeliveredUnits delivered;
    record.Write(delivered);
    std::uint64_t next = 0;
    bool delivering = true;
    bool ended_downstream = false;  // end of stream delivered, and no flush since
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (end_of_stream_due_) {
            // The stream was stopped (IAMStreamControl): its end follows the last unit.
            end_of_stream_due_ = false;
            lock.unlock();
            DeliverEndOfStream();
            ended_downstream = true;
            lock.lock();
            continue;
        }
        // The device's fault switch: once on, nothing more is delivered until the next start.
        lock.unlock();
        const DeviceFault fault = faults_.Poll();
        lock.lock();
        if (fault == DeviceFault::Lost || fault == DeviceFault::StreamError) delivering = false;
        if (quit_) break;
        if (!running_ || !delivering) {
            wake_.wait_for(lock, std::chrono::milliseconds(FaultSwitch::kPollMs));
            continue;
        }
        if (fault == DeviceFault::DropOut) {
            // Dropped out: what the device would have captured meanwhile is gone; it goes on
            // with the unit under way when the drop-out ends.
            const REFERENCE_TIME now = StreamTimeLocked();
            while (UnitStart(next + 1, format.Get()) <= now) ++next;
            wake_.wait_for(lock, std::chrono::milliseconds(FaultSwitch::kPollMs));
            continue;
        }
        // A unit is complete, and delivered, when the stream time reaches its end.
        const REFERENCE_TIME due = UnitStart(next + 1, format.Get());
        const REFERENCE_TIME now = StreamTimeLocked();
        if (now < due) {
            const REFERENCE_TIME waitMs = std::min<REFERENCE_TIME>((due - now) / 10000, FaultSwitch::kPollMs);
            const auto wait = std::chrono::milliseconds(std::max<REFERENCE_TIME>(1, waitMs));
            wake_.wait_for(lock, wait);
            continue;
        }
        // A camera numbers its pictures by the moment they stand for and keeps the last few
        // in its driver's queue: when the thread comes late (downstream held it up), the
        // frames older than the queue are gone and the oldest one queued goes next. A graph
        // that stalls for longer than the queue so shows a gap in the numbers. Sound is
        // delivered whole, buffer after buffer.
        if (NumbersUnitsByTime())
            while (UnitStart(next + 1 + kQueuedFrames, format.Get()) <= now) ++next;
        long event = 0;
        DWORD cookie = 0;
        const UnitFate fate = FateLocked(UnitStart(next, format.Get()), event, cookie);
        lock.unlock();
        if (event) Owner().NotifyEvent(event, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)), cookie);
        if (fate != UnitFate::Discard && ended_downstream) {
            // Started again after its end: a flush takes the end back downstream.
            ended_downstream = false;
            DeliverBeginFlush();
            DeliverEndFlush();
        }
        // The record counts a unit as it goes downstream (a reader in another process then sees
        // it while downstream still holds it up, as a renderer waiting to draw it does), and takes
        // it back when downstream did not take it.
        const DeliveredUnits before = delivered;
        if (fate == UnitFate::Deliver) {
            if (delivered.units == 0) delivered.first = next;
            ++delivered.units;
            delivered.last = next;
            delivered.end = UnitStart(next + 1, format.Get());
            record.Write(delivered);
        }
        const HRESULT hr = fate != UnitFate::Discard ? DeliverUnit(next, format.Get()) : S_OK;
        if (hr != S_OK && fate == UnitFate::Deliver) {
            delivered = before;
            record.Write(delivered);
        }
        lock.lock();
        if (hr == VFW_E_NOT_COMMITTED || hr == VFW_E_WRONG_STATE) {
            // Stopping: the allocator was decommitted before the thread is told to quit.
            wake_.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        if (hr != S_OK) {
            // Downstream refused the stream (S_FALSE) or failed: deliver nothing until stopped.
            delivering = false;
            if (FAILED(hr)) {
                lock.unlock();
                Owner().NotifyEvent(EC_ERRORABORT, hr, 0);
                lock.lock();
            }
            continue;
        }
        ++next;
    }
}

HRESULT CapturePin::DeliverUnit(std::uint64_t n, const AM_MEDIA_TYPE& format) {
    filterkit::ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample);
    if (FAILED(hr)) return hr;
    hr = FillUnit(n, format, sample.Get());
    if (FAILED(hr)) return hr;
    REFERENCE_TIME start = UnitStart(n, format);
    REFERENCE_TIME stop = UnitStart(n + 1, format);
    sample->SetTime(&start, &stop);
    LONGLONG mediaStart = static_cast<LONGLONG>(n), mediaStop = static_cast<LONGLONG>(n + 1);
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(n == 0);
    sample->SetPreroll(FALSE);
    // The process's first picture handed downstream, and taken (a renderer takes it once it
    // has drawn it), for the start's timeline.
    static std::atomic<bool> delivered{false};
    const bool first = NumbersUnitsByTime() && !delivered.exchange(true);
    if (first) timeline::Mark("first sample delivered");
    hr = Deliver(sample.Get());
    if (first) timeline::Mark("first sample taken");
    return hr;
}

}  // namespace tolvi::devices
