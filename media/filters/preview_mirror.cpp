#include "preview_mirror.h"

#include <algorithm>
#include <cstring>

#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "media/picture/mirror_pixels.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {6C3F4E1A-95B2-4C7E-8D1B-2E5A7F9C0B34}
const CLSID kPreviewMirrorClsid = {0x6c3f4e1a, 0x95b2, 0x4c7e, {0x8d, 0x1b, 0x2e, 0x5a, 0x7f, 0x9c, 0x0b, 0x34}};

bool SameLayout(const PictureLayout& a, const PictureLayout& b) {
    return a.Format == b.Format && a.Width == b.Width && a.Height == b.Height && a.Stride == b.Stride &&
           a.BottomUp == b.BottomUp;
}

}  // namespace

class MirrorInputPin : public filterkit::InputPin {
public:
    explicit MirrorInputPin(PreviewMirror& filter) : InputPin(filter, L"In"), mirror_(filter) {}

    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override {
        const HRESULT hr = InputPin::NotifyAllocator(allocator, readOnly);
        if (SUCCEEDED(hr)) read_only_ = readOnly != FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    bool ReadOnly() const { return read_only_; }
    const PictureLayout& Layout() const { return layout_; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return LayoutOfType(mt) ? S_OK : S_FALSE; }
    HRESULT CompleteConnect(IPin*) override {
        layout_ = *LayoutOfType(ConnectedType().Get());
        return S_OK;
    }
    void BreakConnect() override {
        read_only_ = false;
        InputPin::BreakConnect();
    }
    HRESULT OnReceive(IMediaSample* sample) override { return mirror_.Process(sample); }
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

private:
    PreviewMirror& mirror_;
    bool read_only_ = false;
    PictureLayout layout_;
};

class MirrorOutputPin : public filterkit::OutputPin {
public:
    MirrorOutputPin(PreviewMirror& filter, MirrorInputPin& input) : OutputPin(filter, L"Out"), input_(input) {}

    bool PassesThrough() const { return pass_through_; }
    bool Committed() {
        std::lock_guard lock(commit_lock_);
        return committed_;
    }

    // The filter's own buffers are committed only when the first mirrored copy needs one, so a
    // preview that is never mirrored holds no frame memory of its own.
    HRESULT Active() override {
        std::lock_guard lock(commit_lock_);
        active_ = true;
        return S_OK;
    }
    HRESULT Inactive() override {
        std::lock_guard lock(commit_lock_);
        active_ = false;
        if (!committed_) return S_OK;
        committed_ = false;
        return OutputPin::Inactive();
    }
    // Commits the buffers on first use while streaming; false when not streaming or refused.
    HRESULT CommitOnFirstUse() {
        std::lock_guard lock(commit_lock_);
        if (!active_) return VFW_E_NOT_COMMITTED;
        if (committed_) return S_OK;
        const HRESULT hr = OutputPin::Active();
        if (SUCCEEDED(hr)) committed_ = true;
        return hr;
    }

    HRESULT DeliverSample(IMediaSample* sample) {
        filterkit::ComPtr<IMemInputPin> downstream = downstream_;
        return downstream ? downstream->Receive(sample) : VFW_E_NOT_CONNECTED;
    }

protected:
    // The output offers exactly the type the input was connected with.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        if (!input_.IsConnected()) return S_FALSE;
        const auto layout = LayoutOfType(mt);
        const AM_MEDIA_TYPE& in = input_.ConnectedType().Get();
        return layout && mt.subtype == in.subtype && SameLayout(*layout, input_.Layout()) ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
        if (index > 0 || !input_.IsConnected()) return VFW_S_NO_MORE_ITEMS;
        mt = input_.ConnectedType();
        return S_OK;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
        // One buffer on its way to the renderer while the next is filled.
        request.cBuffers = std::max<long>(request.cBuffers, 2);
        request.cbBuffer = std::max<long>({request.cbBuffer, static_cast<long>(input_.Layout().FrameBytes()),
                                           static_cast<long>(input_.ConnectedType().Get().lSampleSize)});
        return S_OK;
    }
    // Downstream gets the upstream allocator when upstream lets its buffers be written;
    // otherwise an allocator of the filter's own, negotiated as any output pin does.
    HRESULT CompleteConnect(IPin* peer) override {
        filterkit::ComPtr<IMemInputPin> input;
        if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf()))))
            return VFW_E_NO_TRANSPORT;
        IMemAllocator* upstream = input_.Allocator();
        if (upstream && !input_.ReadOnly() && SUCCEEDED(input->NotifyAllocator(upstream, FALSE))) {
            pass_through_ = true;
        } else {
            const HRESULT hr = OutputPin::CompleteConnect(peer);
            if (FAILED(hr)) return hr;
            pass_through_ = false;
        }
        downstream_ = input;
        return S_OK;
    }
    void BreakConnect() override {
        downstream_.Reset();
        pass_through_ = false;
        OutputPin::BreakConnect();
    }

private:
    MirrorInputPin& input_;
    filterkit::ComPtr<IMemInputPin> downstream_;
    bool pass_through_ = false;
    std::mutex commit_lock_;
    bool active_ = false;
    bool committed_ = false;
};

HRESULT MirrorInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin::NewSegment(start, stop, rate);
    MirrorOutputPin* output = mirror_.output_;
    return output->IsConnected() ? output->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT MirrorInputPin::OnEndOfStream() {
    MirrorOutputPin* output = mirror_.output_;
    return output->IsConnected() ? output->DeliverEndOfStream() : S_OK;
}

HRESULT MirrorInputPin::OnBeginFlush() {
    MirrorOutputPin* output = mirror_.output_;
    return output->IsConnected() ? output->DeliverBeginFlush() : S_OK;
}

HRESULT MirrorInputPin::OnEndFlush() {
    MirrorOutputPin* output = mirror_.output_;
    return output->IsConnected() ? output->DeliverEndFlush() : S_OK;
}

std::optional<CapturedFrame> FrameRequest::Take() {
    std::lock_guard lock(lock_);
    std::optional<CapturedFrame> frame = std::move(frame_);
    frame_.reset();
    return frame;
}

void FrameRequest::Fill(CapturedFrame frame) {
    {
        std::lock_guard lock(lock_);
        frame_ = std::move(frame);
    }
    if (arrived_) arrived_();
}

PreviewMirror::PreviewMirror(const std::atomic<bool>& mirrored) : Filter(kPreviewMirrorClsid), mirrored_(mirrored) {
    auto input = std::make_unique<MirrorInputPin>(*this);
    auto output = std::make_unique<MirrorOutputPin>(*this, *input);
    input_ = input.get();
    output_ = output.get();
    AddPin(std::move(input));
    AddPin(std::move(output));
}

PreviewMirror::~PreviewMirror() = default;

bool PreviewMirror::InStream() const { return input_->IsConnected(); }
bool PreviewMirror::PassesAllocatorThrough() const { return output_->PassesThrough(); }
bool PreviewMirror::HoldsBuffersOfItsOwn() const { return output_->Committed(); }

HRESULT PreviewMirror::Process(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return output_->DeliverSample(sample);
    const PictureLayout& layout = input_->Layout();
    // A sample shorter than a frame is passed on as it is.
    const bool whole =
        sample->GetActualDataLength() >= 0 && static_cast<size_t>(sample->GetActualDataLength()) >= layout.FrameBytes();
    if (whole && frame_wanted_.load()) {
        std::shared_ptr<FrameRequest> request;
        {
            std::lock_guard lock(request_lock_);
            request = std::move(request_);
            request_.reset();
            frame_wanted_ = false;
        }
        if (request) request->Fill({layout, std::vector<std::uint8_t>(data, data + layout.FrameBytes())});
    }
    if (!whole || !mirrored_.load()) return output_->DeliverSample(sample);
    if (!output_->PassesThrough()) return DeliverMirroredCopy(sample, data);
    MirrorInPlace(data, layout);
    return output_->DeliverSample(sample);
}

// Upstream's buffer may not be written: the mirrored frame goes into one of the filter's own,
// with the sample's times and flags.
HRESULT PreviewMirror::DeliverMirroredCopy(IMediaSample* sample, const std::uint8_t* data) {
    HRESULT hr = output_->CommitOnFirstUse();
    if (FAILED(hr)) return hr;
    filterkit::ComPtr<IMediaSample> copy;
    hr = output_->GetDeliveryBuffer(copy);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    const PictureLayout& layout = input_->Layout();
    if (FAILED(copy->GetPointer(&target)) || !target || static_cast<size_t>(copy->GetSize()) < layout.FrameBytes())
        return E_UNEXPECTED;
    MirrorCopy(data, target, layout);
    copy->SetActualDataLength(static_cast<long>(layout.FrameBytes()));
    REFERENCE_TIME start = 0, stop = 0;
    hr = sample->GetTime(&start, &stop);
    if (hr == S_OK || hr == VFW_S_NO_STOP_TIME)
        copy->SetTime(&start, hr == S_OK ? &stop : nullptr);
    else
        copy->SetTime(nullptr, nullptr);
    copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    copy->SetPreroll(sample->IsPreroll() == S_OK);
    return output_->DeliverSample(copy.Get());
}

std::shared_ptr<FrameRequest> PreviewMirror::RequestFrame(std::function<void()> arrived) {
    auto request = std::make_shared<FrameRequest>(std::move(arrived));
    std::lock_guard lock(request_lock_);
    request_ = request;
    frame_wanted_ = true;
    return request;
}

void PreviewMirror::CancelFrameRequest() {
    std::lock_guard lock(request_lock_);
    request_.reset();
    frame_wanted_ = false;
}

filterkit::ComPtr<PreviewMirror> MakePreviewMirror(const std::atomic<bool>& mirrored) {
    return filterkit::MakeComObject<PreviewMirror>(mirrored);
}

}  // namespace tolvi::media
