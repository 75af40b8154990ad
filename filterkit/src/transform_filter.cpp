#include "filterkit/transform_filter.h"

namespace filterkit {

TransformInputPin::TransformInputPin(TransformFilter& filter) : InputPin(filter, L"In"), filter_(filter) {}

HRESULT TransformInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    const HRESULT hr = InputPin::NotifyAllocator(allocator, readOnly);
    if (SUCCEEDED(hr)) read_only_ = readOnly != FALSE;
    return hr;
}

HRESULT TransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin::NewSegment(start, stop, rate);
    return filter_.OnNewSegment(start, stop, rate);
}

HRESULT TransformInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    return filter_.CheckInputType(mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT TransformInputPin::CompleteConnect(IPin*) { return filter_.OnInputConnected(); }

void TransformInputPin::BreakConnect() {
    read_only_ = false;
    InputPin::BreakConnect();
}

HRESULT TransformInputPin::OnReceive(IMediaSample* sample) { return filter_.OnReceive(sample); }
HRESULT TransformInputPin::OnEndOfStream() { return filter_.OnEndOfStream(); }
HRESULT TransformInputPin::OnBeginFlush() { return filter_.OnBeginFlush(); }
HRESULT TransformInputPin::OnEndFlush() { return filter_.OnEndFlush(); }

TransformOutputPin::TransformOutputPin(TransformFilter& filter) : OutputPin(filter, L"Out"), filter_(filter) {}

HRESULT TransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    if (!filter_.Input().IsConnected()) return S_FALSE;
    return filter_.CheckOutputType(mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT TransformOutputPin::GetMediaType(size_t index, MediaType& mt) {
    if (!filter_.Input().IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return filter_.GetOutputType(index, mt);
}

HRESULT TransformOutputPin::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    return filter_.DecideBufferSize(request);
}

// In place, downstream is given upstream's allocator when upstream lets its buffers be written;
// otherwise (and for a filter with buffers of its own) the pin negotiates one as any output pin.
HRESULT TransformOutputPin::DecideAllocator(IMemInputPin* input) {
    pass_through_ = false;
    if (filter_.BufferSource() == TransformFilter::Buffers::InPlaceWhenWritable) {
        IMemAllocator* upstream = filter_.Input().Allocator();
        if (upstream && !filter_.Input().ReadOnly() && filter_.CanWorkInPlace() &&
            SUCCEEDED(input->NotifyAllocator(upstream, FALSE))) {
            pass_through_ = true;
            return S_OK;
        }
    }
    return OutputPin::DecideAllocator(input);
}

void TransformOutputPin::BreakConnect() {
    pass_through_ = false;
    OutputPin::BreakConnect();
}

HRESULT TransformOutputPin::Active() {
    std::lock_guard lock(commit_lock_);
    active_ = true;
    // Buffers passed through are upstream's to commit; late ones wait for their first use.
    if (pass_through_ || filter_.BufferSource() == TransformFilter::Buffers::InPlaceWhenWritable) return S_OK;
    const HRESULT hr = OutputPin::Active();
    committed_ = SUCCEEDED(hr) && Allocator();
    return hr;
}

HRESULT TransformOutputPin::Inactive() {
    std::lock_guard lock(commit_lock_);
    active_ = false;
    if (!committed_) return S_OK;
    committed_ = false;
    return OutputPin::Inactive();
}

bool TransformOutputPin::HoldsBuffersOfItsOwn() {
    std::lock_guard lock(commit_lock_);
    return committed_;
}

HRESULT TransformOutputPin::GetOwnBuffer(ComPtr<IMediaSample>& sample) {
    sample.Reset();
    {
        std::lock_guard lock(commit_lock_);
        if (!active_) return VFW_E_NOT_COMMITTED;
        if (!committed_) {
            const HRESULT hr = OutputPin::Active();
            if (FAILED(hr)) return hr;
            if (!Allocator()) return VFW_E_NO_ALLOCATOR;
            committed_ = true;
        }
    }
    return GetDeliveryBuffer(sample);
}

TransformFilter::TransformFilter(const CLSID& clsid, Buffers buffers) : Filter(clsid), buffers_(buffers) {
    auto input = std::make_unique<TransformInputPin>(*this);
    auto output = std::make_unique<TransformOutputPin>(*this);
    input_ = input.get();
    output_ = output.get();
    AddPin(std::move(input));
    AddPin(std::move(output));
}

TransformFilter::~TransformFilter() = default;

HRESULT TransformFilter::GetOutputType(size_t index, MediaType& mt) {
    if (index > 0) return VFW_S_NO_MORE_ITEMS;
    mt = input_->ConnectedType();
    return S_OK;
}

HRESULT TransformFilter::OnEndOfStream() { return output_->IsConnected() ? output_->DeliverEndOfStream() : S_OK; }
HRESULT TransformFilter::OnBeginFlush() { return output_->IsConnected() ? output_->DeliverBeginFlush() : S_OK; }
HRESULT TransformFilter::OnEndFlush() { return output_->IsConnected() ? output_->DeliverEndFlush() : S_OK; }

HRESULT TransformFilter::OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return output_->IsConnected() ? output_->DeliverNewSegment(start, stop, rate) : S_OK;
}

}  // namespace filterkit
