// The base of a filter with one input pin ("In") and one output pin ("Out") that passes its
// media type through or changes it. The pins are written once here: connection and type
// negotiation (the output's types follow from the input's connection), QueryAccept, the
// allocator (one of the output's own, or upstream's passed through for work in place), and
// end of stream, flushes and new segments passed downstream. A filter derives from
// TransformFilter and answers the hooks below; it reaches its pins through Input() and
// Output().
//
// Every stream hook is called on the thread that called the input pin (upstream's streaming
// thread for samples and end of stream, the graph's for flushes). The defaults of the event
// hooks pass the event downstream when the output is connected; a filter that queues its
// samples overrides them to keep the events in order with its samples.
#pragma once

#include <mutex>

#include "filterkit/filter.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"

namespace filterkit {

class TransformFilter;

class TransformInputPin final : public InputPin {
public:
    explicit TransformInputPin(TransformFilter& filter);

    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Upstream said its buffers may not be written (a tee that hands one buffer to two streams).
    bool ReadOnly() const { return read_only_; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT CompleteConnect(IPin* peer) override;
    void BreakConnect() override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

private:
    TransformFilter& filter_;
    bool read_only_ = false;
};

class TransformOutputPin final : public OutputPin {
public:
    explicit TransformOutputPin(TransformFilter& filter);

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Downstream works with upstream's buffers (in place), not with an allocator of the pin's own.
    bool PassesAllocatorThrough() const { return pass_through_; }
    // The pin's own buffers are committed (in place: only once a copy has needed one).
    bool HoldsBuffersOfItsOwn();
    // A buffer of the pin's own to fill, committing them on first use where they are committed
    // late (blocks while all are in use; VFW_E_NOT_COMMITTED when the filter is not streaming).
    HRESULT GetOwnBuffer(ComPtr<IMediaSample>& sample);

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(size_t index, MediaType& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    HRESULT DecideAllocator(IMemInputPin* input) override;
    void BreakConnect() override;

private:
    TransformFilter& filter_;
    bool pass_through_ = false;
    std::mutex commit_lock_;
    bool active_ = false;
    bool committed_ = false;
};

class TransformFilter : public Filter {
public:
    // Where the output's buffers come from.
    enum class Buffers {
        // An allocator of the output's own, negotiated with downstream, committed while streaming.
        OwnAllocator,
        // Upstream's allocator, handed on to downstream, when upstream lets its buffers be
        // written: the filter works in place and passes the very samples on. Otherwise an
        // allocator of the output's own, committed only when the first copy needs a buffer, so
        // a stream that never needs one holds no memory of its own.
        InPlaceWhenWritable,
    };

    TransformFilter(const CLSID& clsid, Buffers buffers);
    ~TransformFilter() override;

    TransformInputPin& Input() const { return *input_; }
    TransformOutputPin& Output() const { return *output_; }
    Buffers BufferSource() const { return buffers_; }

protected:
    friend class TransformInputPin;
    friend class TransformOutputPin;

    // The input takes mt (S_OK), for a connection and for QueryAccept.
    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) = 0;
    // The input was connected with Input().ConnectedType(); a failure undoes the connection.
    virtual HRESULT OnInputConnected() { return S_OK; }
    // The output gives mt (S_OK); asked only while the input is connected.
    virtual HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) = 0;
    // The index-th type the output offers; asked only while the input is connected. By
    // default the input's type, passed through.
    virtual HRESULT GetOutputType(size_t index, MediaType& mt);
    // The output's buffers: count, size and alignment (request holds downstream's wishes).
    virtual HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) = 0;
    // With Buffers::InPlaceWhenWritable, asked when the output connects: whether the filter can
    // work in upstream's buffers for this connection. A filter whose output frame differs from
    // its input's (a picture turned a quarter) answers false and gets buffers of its own,
    // committed on first use.
    virtual bool CanWorkInPlace() const { return true; }

    // A sample while the filter streams and the input is not flushing.
    virtual HRESULT OnReceive(IMediaSample* sample) = 0;
    virtual HRESULT OnEndOfStream();
    virtual HRESULT OnBeginFlush();
    virtual HRESULT OnEndFlush();
    virtual HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

private:
    Buffers buffers_;
    TransformInputPin* input_;
    TransformOutputPin* output_;
};

}  // namespace filterkit
