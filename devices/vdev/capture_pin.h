// An output pin of a virtual device: the formats it offers (IAMStreamConfig, SetFormat
// honoured), its pin category (IKsPropertySet), buffer suggestions (IAMBufferNegotiation),
// timed starts and stops of its stream (IAMStreamControl, as ICaptureGraphBuilder2's
// ControlStream uses) and its own streaming thread, which delivers one unit (a video frame, a
// sound buffer) at a time with exact time stamps while the filter runs, and stops delivering
// when the device's fault switch is on. What it delivered is kept in the device's delivery
// record (tolvi_devices/delivery_record.h). Video and audio pins derive from it and say what a
// unit is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "filterkit/com_object.h"
#include "filterkit/output_pin.h"

namespace tolvi::devices {

class FaultSwitch;

class CapturePin : public filterkit::OutputPin,
                   public IAMStreamConfig,
                   public IKsPropertySet,
                   public IAMBufferNegotiation,
                   public IAMStreamControl {
public:
    CapturePin(filterkit::Filter& filter, std::wstring name, const GUID& category,
               std::vector<filterkit::MediaType> formats, FaultSwitch& faults);
    ~CapturePin() override;

    FILTERKIT_FORWARD_IUNKNOWN(OutputPin)

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;
    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                                  DWORD dataSize) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                                  DWORD dataSize, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
    // IAMBufferNegotiation
    HRESULT STDMETHODCALLTYPE SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override;
    // IAMStreamControl: times are reference clock times; units are delivered from the start
    // time on and up to (not including) the first unit that starts at or past the stop time
    // (with it when asked to send an extra one), then end of stream follows and units are
    // discarded until a new start, whose first unit a flush precedes (it takes the end back). A null time is now;
    // MAXLONGLONG cancels what was asked. A timed start or stop with a non-zero cookie takes effect with
    // EC_STREAM_CONTROL_STARTED / _STOPPED (this pin, the cookie); one that is now sends none.
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

    // Called by the filter under its state lock.
    void StartStreaming();                                            // Stopped -> Paused
    void RunStreaming(REFERENCE_TIME start, IReferenceClock* clock);  // -> Running
    void PauseStreaming();                                            // Running -> Paused
    void StopStreaming();                                             // -> Stopped (joins the thread)

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override;

    // The pin's own format list, and the one SetFormat chose (empty when none).
    const std::vector<filterkit::MediaType>& Formats() const { return formats_; }
    const filterkit::MediaType& Chosen() const { return chosen_; }
    // What SuggestAllocatorProperties asked for (members <= 0: no wish).
    const ALLOCATOR_PROPERTIES& Suggested() const { return suggested_; }
    // Lets the suggestion override the pin's own buffer count, alignment and prefix.
    void ApplySuggestion(ALLOCATOR_PROPERTIES& request) const;

    // The canonical form of a format SetFormat may choose (false when the pin cannot
    // deliver it). By default: one of the pin's formats.
    virtual bool FindSettableFormat(const AM_MEDIA_TYPE& mt, filterkit::MediaType& format) const;
    // True when offered describes the same format as ours (the details a device decides).
    virtual bool SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const = 0;
    // The formats the stream caps list, in order; by default the pin's list, whatever SetFormat chose.
    virtual size_t CapsCount() const { return formats_.size(); }
    virtual bool CapsFormatAt(size_t index, filterkit::MediaType& format) const {
        if (index >= formats_.size()) return false;
        format = formats_[index];
        return true;
    }
    virtual ULONG CapsSize() const = 0;
    virtual void FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const = 0;
    // Stream time at which unit n starts, for the connected format.
    virtual REFERENCE_TIME UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const = 0;
    // True when the units that could not be delivered in time are skipped once more than
    // kQueuedFrames are complete and waiting (a unit's number is the time it stands for),
    // false when every unit is delivered however late.
    virtual bool NumbersUnitsByTime() const { return false; }
    static constexpr std::uint64_t kQueuedFrames = 4;
    // Writes unit n into the sample (data and length).
    virtual HRESULT FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) = 0;

private:
    REFERENCE_TIME StreamTimeLocked() const;
    void StreamLoop();
    HRESULT DeliverUnit(std::uint64_t n, const AM_MEDIA_TYPE& format);
    // What becomes of the unit starting at stream time unitStart (IAMStreamControl); fills the
    // event to send, if any (0 for none).
    enum class UnitFate { Deliver, DeliverExtra, Discard };
    UnitFate FateLocked(REFERENCE_TIME unitStart, long& event, DWORD& cookie);
    // The stream was stopped: end of stream goes downstream once, after the last unit.
    void StreamStoppedLocked();

    GUID category_;
    std::vector<filterkit::MediaType> formats_;
    filterkit::MediaType chosen_;  // set by SetFormat
    ALLOCATOR_PROPERTIES suggested_{-1, -1, -1, -1};
    FaultSwitch& faults_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool running_ = false;
    REFERENCE_TIME start_ = 0;
    filterkit::ComPtr<IReferenceClock> clock_;
    LARGE_INTEGER run_counter_{};   // without a clock: when Run was called
    REFERENCE_TIME paused_at_ = 0;  // without a clock: stream time reached when paused

    // IAMStreamControl, under mutex_
    AM_STREAM_INFO control_{};        // dwFlags: AM_STREAM_INFO_START_DEFINED, ...
    bool end_of_stream_due_ = false;  // a stop took effect; end of stream not yet delivered
};

}  // namespace tolvi::devices
