#include "mjpeg_decompressor.h"

#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "filterkit/filter.h"
#include "filterkit/formats.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "media/jpeg/jpeg_codec.h"

namespace tolvi::standins {
namespace {

const VIDEOINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

bool IsMjpeg(const AM_MEDIA_TYPE& mt) {
    const VIDEOINFOHEADER* vih = HeaderOf(mt);
    return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_MJPG && vih && vih->bmiHeader.biWidth > 0 &&
           vih->bmiHeader.biHeight != 0;
}

class Decompressor;

class DecoderInput final : public filterkit::InputPin {
public:
    DecoderInput(Decompressor& filter);
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return IsMjpeg(mt) ? S_OK : S_FALSE; }
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

private:
    Decompressor& decompressor_;
};

class DecoderOutput final : public filterkit::OutputPin {
public:
    DecoderOutput(filterkit::Filter& filter, DecoderInput& input) : OutputPin(filter, L"XForm Out"), input_(input) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        if (!input_.IsConnected() || mt.majortype != MEDIATYPE_Video) return S_FALSE;
        if (mt.subtype != MEDIASUBTYPE_RGB24 && mt.subtype != MEDIASUBTYPE_RGB32) return S_FALSE;
        const VIDEOINFOHEADER* out = HeaderOf(mt);
        const VIDEOINFOHEADER* in = HeaderOf(input_.ConnectedType().Get());
        if (!out || !in || out->bmiHeader.biCompression != BI_RGB) return S_FALSE;
        const WORD bits = mt.subtype == MEDIASUBTYPE_RGB24 ? 24 : 32;
        return out->bmiHeader.biBitCount == bits && out->bmiHeader.biWidth == in->bmiHeader.biWidth &&
                       std::abs(out->bmiHeader.biHeight) == std::abs(in->bmiHeader.biHeight)
                   ? S_OK
                   : S_FALSE;
    }
    // RGB24 first, then RGB32, both bottom-up at the input's size and rate.
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
        const VIDEOINFOHEADER* in = input_.IsConnected() ? HeaderOf(input_.ConnectedType().Get()) : nullptr;
        if (!in || index > 1) return VFW_S_NO_MORE_ITEMS;
        mt = filterkit::MakeVideoType(index == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, in->bmiHeader.biWidth,
                                      std::abs(in->bmiHeader.biHeight), index == 0 ? 24 : 32, in->AvgTimePerFrame);
        return S_OK;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
        const VIDEOINFOHEADER* out = HeaderOf(ConnectedType().Get());
        if (!out) return E_UNEXPECTED;
        request.cBuffers = std::max<long>(request.cBuffers, 1);
        const long frame = filterkit::ImageStride(out->bmiHeader.biWidth, out->bmiHeader.biBitCount) *
                           std::abs(out->bmiHeader.biHeight);
        request.cbBuffer = std::max<long>(request.cbBuffer, frame);
        return S_OK;
    }

private:
    DecoderInput& input_;
};

class Decompressor final : public filterkit::Filter {
public:
    Decompressor() : Filter(CLSID_MjpegDec) {
        auto input = std::make_unique<DecoderInput>(*this);
        auto output = std::make_unique<DecoderOutput>(*this, *input);
        input_ = input.get();
        output_ = output.get();
        AddPin(std::move(input));
        AddPin(std::move(output));
    }

    DecoderOutput& Output() { return *output_; }

    // One JPEG decoded into a buffer of the output's format and delivered with the sample's
    // times. A frame that does not decode, or not at the connected size, is left out.
    HRESULT Decode(IMediaSample* sample) {
        if (!output_->IsConnected()) return S_OK;
        BYTE* jpeg = nullptr;
        const long length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&jpeg)) || !jpeg || length <= 0) return S_OK;
        if (!decoder_) decoder_.emplace();
        const auto picture = decoder_->Decode(jpeg, static_cast<size_t>(length));
        const AM_MEDIA_TYPE& mt = output_->ConnectedType().Get();
        const VIDEOINFOHEADER* out = HeaderOf(mt);
        if (!picture || !out || picture->Width != out->bmiHeader.biWidth ||
            picture->Height != std::abs(out->bmiHeader.biHeight))
            return S_OK;
        filterkit::ComPtr<IMediaSample> target;
        HRESULT hr = output_->GetDeliveryBuffer(target);
        if (FAILED(hr)) return hr;
        BYTE* pixels = nullptr;
        const int bytesPerPixel = out->bmiHeader.biBitCount / 8;
        const long stride = filterkit::ImageStride(out->bmiHeader.biWidth, out->bmiHeader.biBitCount);
        if (FAILED(target->GetPointer(&pixels)) || !pixels || target->GetSize() < stride * picture->Height)
            return E_UNEXPECTED;
        const bool bottomUp = out->bmiHeader.biHeight > 0;
        for (int y = 0; y < picture->Height; ++y) {
            const BYTE* from = picture->Bgr.data() + static_cast<size_t>(y) * picture->Width * 3;
            BYTE* to = pixels + static_cast<size_t>(bottomUp ? picture->Height - 1 - y : y) * stride;
            if (bytesPerPixel == 3) {
                std::memcpy(to, from, static_cast<size_t>(picture->Width) * 3);
            } else {
                for (int x = 0; x < picture->Width; ++x) {
                    std::memcpy(to + 4 * x, from + 3 * x, 3);
                    to[4 * x + 3] = 0xFF;
                }
            }
        }
        target->SetActualDataLength(stride * picture->Height);
        REFERENCE_TIME start = 0, stop = 0;
        hr = sample->GetTime(&start, &stop);
        if (hr == S_OK || hr == VFW_S_NO_STOP_TIME)
            target->SetTime(&start, hr == S_OK ? &stop : nullptr);
        else
            target->SetTime(nullptr, nullptr);
        target->SetSyncPoint(TRUE);
        target->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
        target->SetPreroll(sample->IsPreroll() == S_OK);
        return output_->Deliver(target.Get());
    }

protected:
    HRESULT OnStop() override {
        decoder_.reset();  // made again on the next streaming thread
        return S_OK;
    }

private:
    DecoderInput* input_;
    DecoderOutput* output_;
    std::optional<media::JpegDecoder> decoder_;  // used by the streaming thread only
};

DecoderInput::DecoderInput(Decompressor& filter) : InputPin(filter, L"XForm In"), decompressor_(filter) {}

HRESULT DecoderInput::OnReceive(IMediaSample* sample) { return decompressor_.Decode(sample); }

HRESULT DecoderInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin::NewSegment(start, stop, rate);
    auto& output = decompressor_.Output();
    return output.IsConnected() ? output.DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT DecoderInput::OnEndOfStream() {
    auto& output = decompressor_.Output();
    return output.IsConnected() ? output.DeliverEndOfStream() : S_OK;
}

HRESULT DecoderInput::OnBeginFlush() {
    auto& output = decompressor_.Output();
    return output.IsConnected() ? output.DeliverBeginFlush() : S_OK;
}

HRESULT DecoderInput::OnEndFlush() {
    auto& output = decompressor_.Output();
    return output.IsConnected() ? output.DeliverEndFlush() : S_OK;
}

}  // namespace

HRESULT CreateMjpegDecompressor(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto filter = filterkit::MakeComObject<Decompressor>();
    return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

}  // namespace tolvi::standins
