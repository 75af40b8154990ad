#include "preview_mirror.h"

#include <algorithm>
#include <cstring>

#include "media/picture/mirror_pixels.h"
#include "sample_copy.h"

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

PreviewMirror::PreviewMirror(const std::atomic<bool>& mirrored)
    : TransformFilter(kPreviewMirrorClsid, Buffers::InPlaceWhenWritable), mirrored_(mirrored) {}

PreviewMirror::~PreviewMirror() = default;

bool PreviewMirror::InStream() const { return Input().IsConnected(); }
bool PreviewMirror::PassesAllocatorThrough() const { return Output().PassesAllocatorThrough(); }
bool PreviewMirror::HoldsBuffersOfItsOwn() const { return Output().HoldsBuffersOfItsOwn(); }

HRESULT PreviewMirror::CheckInputType(const AM_MEDIA_TYPE& mt) { return LayoutOfType(mt) ? S_OK : S_FALSE; }

HRESULT PreviewMirror::OnInputConnected() {
    layout_ = *LayoutOfType(Input().ConnectedType().Get());
    return S_OK;
}

// The output offers exactly the type the input was connected with.
HRESULT PreviewMirror::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    const auto layout = LayoutOfType(mt);
    return layout && mt.subtype == Input().ConnectedType()->subtype && SameLayout(*layout, layout_) ? S_OK : S_FALSE;
}

HRESULT PreviewMirror::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    // One buffer on its way to the renderer while the next is filled.
    request.cBuffers = std::max<long>(request.cBuffers, 2);
    request.cbBuffer = std::max<long>({request.cbBuffer, static_cast<long>(layout_.FrameBytes()),
                                       static_cast<long>(Input().ConnectedType()->lSampleSize)});
    return S_OK;
}

// Neither mirrored nor asked for a frame, a sample goes on untouched: not even its pointer is read.
HRESULT PreviewMirror::OnReceive(IMediaSample* sample) {
    const bool wanted = frame_wanted_.load();
    const bool mirror = mirrored_.load();
    if (!wanted && !mirror) return Output().Deliver(sample);
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return Output().Deliver(sample);
    // A sample shorter than a frame is passed on as it is.
    const bool whole = sample->GetActualDataLength() >= 0 &&
                       static_cast<size_t>(sample->GetActualDataLength()) >= layout_.FrameBytes();
    if (whole && wanted) {
        std::shared_ptr<FrameRequest> request;
        {
            std::lock_guard lock(request_lock_);
            request = std::move(request_);
            request_.reset();
            frame_wanted_ = false;
        }
        if (request) request->Fill({layout_, std::vector<std::uint8_t>(data, data + layout_.FrameBytes())});
    }
    if (!whole || !mirror) return Output().Deliver(sample);
    if (!Output().PassesAllocatorThrough()) return DeliverMirroredCopy(sample, data);
    MirrorInPlace(data, layout_);
    return Output().Deliver(sample);
}

// Upstream's buffer may not be written: the mirrored frame goes into one of the filter's own,
// with the sample's times and flags.
HRESULT PreviewMirror::DeliverMirroredCopy(IMediaSample* sample, const std::uint8_t* data) {
    filterkit::ComPtr<IMediaSample> copy;
    HRESULT hr = Output().GetOwnBuffer(copy);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    if (FAILED(copy->GetPointer(&target)) || !target || static_cast<size_t>(copy->GetSize()) < layout_.FrameBytes())
        return E_UNEXPECTED;
    MirrorCopy(data, target, layout_);
    copy->SetActualDataLength(static_cast<long>(layout_.FrameBytes()));
    CopyTimesAndFlags(sample, copy.Get());
    return Output().Deliver(copy.Get());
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
