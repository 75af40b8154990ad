// The input pin base: IPin and IMemInputPin. It accepts connections whose type
// CheckMediaType accepts, hands out (or takes) an allocator, and passes samples, end of
// stream and flushes to hooks. A derived pin that offers further interfaces (IStream, ...)
// derives from them too, routes IUnknown with FILTERKIT_FORWARD_IUNKNOWN(InputPin) and
// answers for them in QueryExtraInterface.
#pragma once

#include <atomic>

#include "filterkit/pin.h"

namespace filterkit {

class InputPin : public Pin, public IMemInputPin {
public:
    InputPin(Filter& filter, std::wstring name);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return Pin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Pin::Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT Inactive() override;  // clears flushing and end of stream
    bool IsFlushing() const { return flushing_.load(); }
    bool AtEndOfStream() const { return end_of_stream_.load(); }
    IMemAllocator* Allocator() const { return allocator_.Get(); }

protected:
    // A sample while the filter is paused or running and the pin not flushing.
    virtual HRESULT OnReceive(IMediaSample* sample);
    virtual HRESULT OnEndOfStream();
    virtual HRESULT OnBeginFlush();
    virtual HRESULT OnEndFlush();
    // What GetAllocatorRequirements answers; E_NOTIMPL (no wishes) by default.
    virtual HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES& props);
    void BreakConnect() override;

private:
    ComPtr<IMemAllocator> allocator_;
    std::atomic<bool> flushing_{false};
    std::atomic<bool> end_of_stream_{false};
};

}  // namespace filterkit
