#include "orientation_filter.h"

#include <algorithm>
#include <cstdlib>

#include "sample_copy.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {9D2A6B51-3E7C-4A08-B6F4-1C5E8D7A2F93}
const CLSID kOrientationFilterClsid = {0x9d2a6b51, 0x3e7c, 0x4a08, {0xb6, 0xf4, 0x1c, 0x5e, 0x8d, 0x7a, 0x2f, 0x93}};

int Pack(Orientation orientation) { return static_cast<int>(orientation.Clockwise) | (orientation.UpsideDown << 16); }

Orientation Unpack(int packed) { return {static_cast<Turn>(packed & 0xFFFF), (packed >> 16) != 0}; }

bool SameLayout(const PictureLayout& a, const PictureLayout& b) {
    return a.Format == b.Format && a.Width == b.Width && a.Height == b.Height && a.Stride == b.Stride &&
           a.BottomUp == b.BottomUp;
}

// A rectangle of a width x height picture, flipped and turned as the picture is; an empty one
// (the whole picture) stays empty.
RECT OrientedRect(RECT r, LONG width, LONG height, Orientation orientation) {
    if (IsRectEmpty(&r)) return r;
    if (orientation.UpsideDown) r = {r.left, height - r.bottom, r.right, height - r.top};
    switch (orientation.Clockwise) {
        case Turn::None:
            return r;
        case Turn::Half:
            return {width - r.right, height - r.bottom, width - r.left, height - r.top};
        case Turn::Quarter:
            return {height - r.bottom, r.left, height - r.top, r.right};
        case Turn::ThreeQuarters:
            return {r.top, width - r.right, r.bottom, width - r.left};
    }
    return r;
}

}  // namespace

std::optional<filterkit::MediaType> OrientedType(const AM_MEDIA_TYPE& mt, Orientation orientation) {
    const std::optional<PictureLayout> layout = LayoutOfType(mt);
    if (!layout || WhyCannotOrient(*layout, orientation)) return std::nullopt;
    filterkit::MediaType turned(mt);
    if (!orientation.SwapsSides()) return turned;
    auto* vih = turned.FormatAs<VIDEOINFOHEADER>();
    BITMAPINFOHEADER& header = vih->bmiHeader;
    const LONG width = header.biWidth, height = std::labs(header.biHeight);
    header.biWidth = height;
    header.biHeight = header.biHeight < 0 ? -width : width;
    header.biSizeImage = static_cast<DWORD>(OrientedLayout(*layout, orientation).FrameBytes());
    turned->lSampleSize = static_cast<ULONG>(header.biSizeImage);
    vih->rcSource = OrientedRect(vih->rcSource, width, height, orientation);
    vih->rcTarget = OrientedRect(vih->rcTarget, width, height, orientation);
    return turned;
}

OrientationFilter::OrientationFilter() : TransformFilter(kOrientationFilterClsid, Buffers::InPlaceWhenWritable) {}

OrientationFilter::~OrientationFilter() = default;

HRESULT OrientationFilter::SetOrientation(Orientation orientation) {
    if (!TurnOfDegrees(static_cast<int>(orientation.Clockwise))) return E_INVALIDARG;
    std::lock_guard lock(StateLock());
    if (Input().IsConnected() && orientation.SwapsSides() != swaps_sides_) return VFW_E_ALREADY_CONNECTED;
    orientation_ = Pack(orientation);
    return S_OK;
}

Orientation OrientationFilter::CurrentOrientation() const { return Unpack(orientation_.load()); }

HRESULT OrientationFilter::CheckInputType(const AM_MEDIA_TYPE& mt) {
    return OrientedType(mt, CurrentOrientation()) ? S_OK : S_FALSE;
}

HRESULT OrientationFilter::OnInputConnected() {
    const Orientation orientation = CurrentOrientation();
    in_layout_ = *LayoutOfType(Input().ConnectedType().Get());
    out_layout_ = OrientedLayout(in_layout_, orientation);
    swaps_sides_ = orientation.SwapsSides();
    return S_OK;
}

HRESULT OrientationFilter::GetOutputType(size_t index, filterkit::MediaType& mt) {
    if (index > 0) return VFW_S_NO_MORE_ITEMS;
    auto turned = OrientedType(Input().ConnectedType().Get(), CurrentOrientation());
    if (!turned) return E_UNEXPECTED;
    mt = std::move(*turned);
    return S_OK;
}

// The output gives the input's type turned as the connection was made.
HRESULT OrientationFilter::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    const auto layout = LayoutOfType(mt);
    return layout && mt.subtype == Input().ConnectedType()->subtype && SameLayout(*layout, out_layout_) ? S_OK
                                                                                                        : S_FALSE;
}

bool OrientationFilter::CanWorkInPlace() const { return !swaps_sides_; }

HRESULT OrientationFilter::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    // One buffer on its way downstream while the next is filled.
    request.cBuffers = std::max<long>(request.cBuffers, 2);
    long size = static_cast<long>(out_layout_.FrameBytes());
    if (!swaps_sides_) size = std::max<long>(size, static_cast<long>(Input().ConnectedType()->lSampleSize));
    request.cbBuffer = std::max<long>(request.cbBuffer, size);
    return S_OK;
}

HRESULT OrientationFilter::OnReceive(IMediaSample* sample) {
    const Orientation orientation = CurrentOrientation();
    if (orientation.IsIdentity()) return Output().Deliver(sample);
    BYTE* data = nullptr;
    const bool whole = SUCCEEDED(sample->GetPointer(&data)) && data && sample->GetActualDataLength() >= 0 &&
                       static_cast<size_t>(sample->GetActualDataLength()) >= in_layout_.FrameBytes();
    if (!whole) {
        // A sample shorter than a frame cannot be turned. Of the same type it goes on as it
        // is; a quarter turn's output would not be its type, so it is dropped.
        return swaps_sides_ ? S_OK : Output().Deliver(sample);
    }
    if (Output().PassesAllocatorThrough()) {
        OrientInPlace(data, in_layout_, orientation);
        return Output().Deliver(sample);
    }
    return DeliverTurnedCopy(sample, data, orientation);
}

HRESULT OrientationFilter::DeliverTurnedCopy(IMediaSample* sample, const std::uint8_t* data, Orientation orientation) {
    filterkit::ComPtr<IMediaSample> copy;
    HRESULT hr = Output().GetOwnBuffer(copy);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    if (FAILED(copy->GetPointer(&target)) || !target || static_cast<size_t>(copy->GetSize()) < out_layout_.FrameBytes())
        return E_UNEXPECTED;
    OrientCopy(data, in_layout_, target, orientation);
    copy->SetActualDataLength(static_cast<long>(out_layout_.FrameBytes()));
    CopyTimesAndFlags(sample, copy.Get());
    return Output().Deliver(copy.Get());
}

filterkit::ComPtr<OrientationFilter> MakeOrientationFilter() { return filterkit::MakeComObject<OrientationFilter>(); }

}  // namespace tolvi::media
