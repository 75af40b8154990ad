// The output pin base: connects itself (media type negotiation from its own types, then the
// peer's), negotiates the allocator with the downstream IMemInputPin, commits it while the
// filter is active and delivers samples, end of stream and flushes downstream.
//
// A derived pin provides CheckMediaType, GetMediaType and DecideBufferSize; a source pin
// then fills buffers from GetDeliveryBuffer and hands them to Deliver on its own thread.
#pragma once

#include "filterkit/pin.h"

namespace filterkit {

class OutputPin : public Pin {
public:
    OutputPin(Filter& filter, std::wstring name);

    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT Active() override;    // commits the allocator
    HRESULT Inactive() override;  // decommits it (GetBuffer waiting in another thread returns)

    // A buffer from the allocator (blocks while all are in use); times are set when given.
    HRESULT GetDeliveryBuffer(ComPtr<IMediaSample>& sample, REFERENCE_TIME* start = nullptr,
                              REFERENCE_TIME* stop = nullptr, DWORD flags = 0);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return allocator_.Get(); }
    // The properties the allocator agreed to (valid while connected).
    const ALLOCATOR_PROPERTIES& AllocatorProperties() const { return allocator_props_; }

protected:
    // Fills request (it holds the downstream pin's requirements, or zeros) with the buffer
    // count, size and alignment the pin needs; the base then sets them on the allocator.
    virtual HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) = 0;
    HRESULT CompleteConnect(IPin* peer) override;
    void BreakConnect() override;
    // Chooses the allocator for the connection with input: the peer's when it has one, else
    // the system's memory allocator, with DecideBufferSize's properties, and tells input.
    // A pin that hands on another allocator (one of its upstream's) overrides it; then
    // Allocator() stays null and the pin commits nothing of its own.
    virtual HRESULT DecideAllocator(IMemInputPin* input);

private:
    HRESULT TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt);
    HRESULT UseAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& request);

    ComPtr<IMemInputPin> mem_input_;
    ComPtr<IMemAllocator> allocator_;
    ALLOCATOR_PROPERTIES allocator_props_{};
};

}  // namespace filterkit
