#include "filterkit/output_pin.h"

#include <vector>

#include "filterkit/filter.h"

namespace filterkit {

OutputPin::OutputPin(Filter& filter, std::wstring name) : Pin(filter, std::move(name), PINDIR_OUTPUT) {}

HRESULT OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
    std::lock_guard lock(Owner().StateLock());
    HRESULT hr = CheckConnectable(receivePin);
    if (FAILED(hr)) return hr;
    if (mt && IsFullySpecified(*mt)) return TryConnect(receivePin, *mt);

    // Our own types first, then the ones the peer proposes; a partial type narrows both.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (size_t i = 0;; ++i) {
        MediaType candidate;
        if (GetMediaType(i, candidate) != S_OK) break;
        if (mt && !MediaTypeMatches(*mt, candidate.Get())) continue;
        hr = TryConnect(receivePin, candidate.Get());
        if (SUCCEEDED(hr)) return hr;
        last = hr;
    }
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(&theirs)) && theirs) {
        AM_MEDIA_TYPE* offered = nullptr;
        while (theirs->Next(1, &offered, nullptr) == S_OK) {
            MediaType candidate(*offered);
            DeleteMediaType(offered);
            if (mt && !MediaTypeMatches(*mt, candidate.Get())) continue;
            hr = TryConnect(receivePin, candidate.Get());
            if (SUCCEEDED(hr)) return hr;
            last = hr;
        }
    }
    return last == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : last;
}

HRESULT OutputPin::TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
    if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    SetConnection(receivePin, &mt);
    HRESULT hr = receivePin->ReceiveConnection(this, &mt);
    if (FAILED(hr)) {
        SetConnection(nullptr, nullptr);
        return hr;
    }
    hr = CompleteConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        receivePin->Disconnect();
        SetConnection(nullptr, nullptr);
        return hr;
    }
    return S_OK;
}

HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::CompleteConnect(IPin* peer) {
    ComPtr<IMemInputPin> input;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf()))))
        return VFW_E_NO_TRANSPORT;
    const HRESULT hr = DecideAllocator(input.Get());
    if (FAILED(hr)) return hr;
    mem_input_ = input;
    return S_OK;
}

void OutputPin::BreakConnect() {
    if (allocator_) allocator_->Decommit();
    allocator_.Reset();
    mem_input_.Reset();
    allocator_props_ = {};
}

HRESULT OutputPin::DecideAllocator(IMemInputPin* input) {
    ALLOCATOR_PROPERTIES request{};
    input->GetAllocatorRequirements(&request);  // optional for the peer
    if (request.cbAlign == 0) request.cbAlign = 1;
    HRESULT hr = DecideBufferSize(request);
    if (FAILED(hr)) return hr;

    // The peer's allocator when it has one, else the system's memory allocator.
    ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(input->GetAllocator(&allocator)) && allocator) {
        hr = UseAllocator(input, allocator.Get(), request);
        if (SUCCEEDED(hr)) return hr;
    }
    allocator.Reset();
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(allocator.GetAddressOf()));
    if (FAILED(hr)) return hr;
    return UseAllocator(input, allocator.Get(), request);
}

HRESULT OutputPin::UseAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& request) {
    ALLOCATOR_PROPERTIES wanted = request;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < request.cbBuffer || actual.cBuffers < 1) return VFW_E_SIZENOTSET;
    hr = input->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) return hr;
    allocator_ = allocator;
    allocator_props_ = actual;
    return S_OK;
}

HRESULT OutputPin::Active() {
    if (!allocator_) return IsConnected() ? VFW_E_NO_ALLOCATOR : S_OK;
    return allocator_->Commit();
}

HRESULT OutputPin::Inactive() {
    if (!allocator_) return S_OK;
    return allocator_->Decommit();
}

HRESULT OutputPin::GetDeliveryBuffer(ComPtr<IMediaSample>& sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                     DWORD flags) {
    sample.Reset();
    ComPtr<IMemAllocator> allocator = allocator_;
    if (!allocator) return VFW_E_NOT_CONNECTED;
    HRESULT hr = allocator->GetBuffer(&sample, start, stop, flags);
    if (FAILED(hr)) return hr;
    if (start && stop) sample->SetTime(start, stop);
    return hr;
}

HRESULT OutputPin::Deliver(IMediaSample* sample) {
    ComPtr<IMemInputPin> input = mem_input_;
    if (!input) return VFW_E_NOT_CONNECTED;
    return input->Receive(sample);
}

HRESULT OutputPin::DeliverEndOfStream() {
    IPin* peer = Peer();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverBeginFlush() {
    IPin* peer = Peer();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndFlush() {
    IPin* peer = Peer();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    IPin* peer = Peer();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

}  // namespace filterkit
