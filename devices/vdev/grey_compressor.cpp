#include "grey_compressor.h"

#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "filterkit/filter.h"
#include "filterkit/formats.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "tolvi_devices/registration.h"

namespace tolvi::devices {
namespace {

constexpr DWORD kY800 = MAKEFOURCC('Y', '8', '0', '0');
// MEDIASUBTYPE_Y800: the FOURCC in the first field of the FOURCC media subtype pattern.
const GUID kY800Subtype = {kY800, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const VIDEOINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

bool IsRgb24(const AM_MEDIA_TYPE& mt) {
    const VIDEOINFOHEADER* vih = HeaderOf(mt);
    return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_RGB24 && vih &&
           vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biCompression == BI_RGB && vih->bmiHeader.biWidth > 0 &&
           vih->bmiHeader.biHeight != 0;
}

class GreyCompressor;

class GreyInput final : public filterkit::InputPin {
public:
    GreyInput(filterkit::Filter& filter, GreyCompressor& owner) : InputPin(filter, L"Input"), owner_(owner) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return IsRgb24(mt) ? S_OK : S_FALSE; }
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;

private:
    GreyCompressor& owner_;
};

class GreyOutput final : public filterkit::OutputPin {
public:
    GreyOutput(filterkit::Filter& filter, GreyInput& input) : OutputPin(filter, L"Output"), input_(input) {}

    const VIDEOINFOHEADER* Input() const {
        return input_.IsConnected() ? HeaderOf(input_.ConnectedType().Get()) : nullptr;
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        const VIDEOINFOHEADER* in = Input();
        const VIDEOINFOHEADER* out = HeaderOf(mt);
        return in && out && mt.subtype == kY800Subtype && out->bmiHeader.biWidth == in->bmiHeader.biWidth &&
                       std::abs(out->bmiHeader.biHeight) == std::abs(in->bmiHeader.biHeight)
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
        const VIDEOINFOHEADER* in = Input();
        if (!in || index > 0) return VFW_S_NO_MORE_ITEMS;
        mt = filterkit::MakeCompressedVideoType(kY800Subtype, in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight),
                                                8, in->AvgTimePerFrame);
        return S_OK;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
        const VIDEOINFOHEADER* in = Input();
        if (!in) return E_UNEXPECTED;
        request.cBuffers = std::max<long>(request.cBuffers, 2);
        request.cbBuffer = std::max<long>(request.cbBuffer, in->bmiHeader.biWidth * std::abs(in->bmiHeader.biHeight));
        return S_OK;
    }

private:
    GreyInput& input_;
};

class GreyCompressor final : public filterkit::Filter {
public:
    GreyCompressor() : Filter(CLSID_TolviGreyCompressor) {
        auto input = std::make_unique<GreyInput>(*this, *this);
        auto output = std::make_unique<GreyOutput>(*this, *input);
        output_ = output.get();
        AddPin(std::move(input));
        AddPin(std::move(output));
    }

    // Each picture's luma, rows top first (as ffmpeg reads a Y800 picture), with its times.
    HRESULT Compress(IMediaSample* sample) {
        const VIDEOINFOHEADER* in = output_->Input();
        if (!output_->IsConnected() || !in) return S_OK;
        const LONG width = in->bmiHeader.biWidth;
        const LONG height = std::abs(in->bmiHeader.biHeight);
        const LONG stride = filterkit::ImageStride(width, 24);
        BYTE* rgb = nullptr;
        if (FAILED(sample->GetPointer(&rgb)) || sample->GetActualDataLength() < stride * height) return S_OK;
        filterkit::ComPtr<IMediaSample> target;
        HRESULT hr = output_->GetDeliveryBuffer(target);
        if (FAILED(hr)) return hr;
        BYTE* grey = nullptr;
        if (FAILED(target->GetPointer(&grey)) || target->GetSize() < width * height) return E_UNEXPECTED;
        const bool bottomUp = in->bmiHeader.biHeight > 0;
        for (LONG y = 0; y < height; ++y) {
            const BYTE* row = rgb + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
            BYTE* out = grey + static_cast<size_t>(y) * width;
            for (LONG x = 0; x < width; ++x)
                out[x] = static_cast<BYTE>((29 * row[3 * x] + 150 * row[3 * x + 1] + 77 * row[3 * x + 2]) >> 8);
        }
        target->SetActualDataLength(width * height);
        REFERENCE_TIME start = 0, stop = 0;
        if (sample->GetTime(&start, &stop) == S_OK) target->SetTime(&start, &stop);
        target->SetSyncPoint(TRUE);
        return output_->Deliver(target.Get());
    }
    HRESULT EndOfStream() { return output_->IsConnected() ? output_->DeliverEndOfStream() : S_OK; }

private:
    GreyOutput* output_;
};

HRESULT GreyInput::OnReceive(IMediaSample* sample) { return owner_.Compress(sample); }
HRESULT GreyInput::OnEndOfStream() { return owner_.EndOfStream(); }

}  // namespace

HRESULT CreateGreyCompressor(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto filter = filterkit::MakeComObject<GreyCompressor>();
    return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

}  // namespace tolvi::devices
