#include "filterkit/input_pin.h"

#include "filterkit/filter.h"

namespace filterkit {

InputPin::InputPin(Filter& filter, std::wstring name) : Pin(filter, std::move(name), PINDIR_INPUT) {}

HRESULT InputPin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMemInputPin) return ReturnInterface(static_cast<IMemInputPin*>(this), ppv);
    return Pin::QueryInterface(riid, ppv);
}

HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
    // An input pin is connected by the output pin upstream.
    return E_UNEXPECTED;
}

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    HRESULT hr = CheckConnectable(connector);
    if (FAILED(hr)) return hr;
    if (CheckMediaType(*mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    SetConnection(connector, mt);
    hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        SetConnection(nullptr, nullptr);
    }
    return hr;
}

HRESULT InputPin::EndOfStream() {
    if (flushing_) return S_FALSE;
    end_of_stream_ = true;
    return OnEndOfStream();
}

HRESULT InputPin::BeginFlush() {
    flushing_ = true;
    return OnBeginFlush();
}

HRESULT InputPin::EndFlush() {
    end_of_stream_ = false;
    flushing_ = false;
    return OnEndFlush();
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    if (!allocator_) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                            reinterpret_cast<void**>(allocator_.GetAddressOf()));
        if (FAILED(hr)) return hr;
    }
    *allocator = allocator_.Get();
    (*allocator)->AddRef();
    return S_OK;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    std::lock_guard lock(Owner().StateLock());
    allocator_ = allocator;
    return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    return AllocatorRequirements(*props);
}

HRESULT InputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (Owner().State() == State_Stopped) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    if (end_of_stream_) return VFW_E_SAMPLE_REJECTED_EOS;
    return OnReceive(sample);
}

HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT InputPin::ReceiveCanBlock() { return S_OK; }

HRESULT InputPin::Inactive() {
    flushing_ = false;
    end_of_stream_ = false;
    return S_OK;
}

HRESULT InputPin::OnReceive(IMediaSample*) { return S_OK; }
HRESULT InputPin::OnEndOfStream() { return S_OK; }
HRESULT InputPin::OnBeginFlush() { return S_OK; }
HRESULT InputPin::OnEndFlush() { return S_OK; }
HRESULT InputPin::AllocatorRequirements(ALLOCATOR_PROPERTIES&) { return E_NOTIMPL; }

void InputPin::BreakConnect() { allocator_.Reset(); }

}  // namespace filterkit
