#include "mjpeg_decompressor.h"

#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "filterkit/filter.h"
#include "filterkit/formats.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "media/jpeg/jpeg_codec.h"
#include "media/jpeg/jpeg_frame_size.h"

namespace tolvi::standins {
namespace {

const VIDEOINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// The rows of a decoded picture in a buffer, counted in 64 bits: a type's width and height
// are any LONG, and their product is past what a long holds long before they are.
struct FrameLayout {
    std::int64_t stride = 0;  // bytes a row, padded to 4
    std::int64_t bytes = 0;   // the whole picture
};

FrameLayout LayoutOf(LONG width, LONG height, WORD bitCount) {
    FrameLayout layout;
    layout.stride = (static_cast<std::int64_t>(width) * bitCount + 31) / 32 * 4;
    layout.bytes = layout.stride * std::llabs(static_cast<std::int64_t>(height));
    return layout;
}

// A picture whose decoded frame one allocator buffer can hold (a buffer's size is a long).
bool FitsABuffer(LONG width, LONG height, WORD bitCount) {
    return LayoutOf(width, height, bitCount).bytes <= std::numeric_limits<long>::max();
}

// A JPEG's size is at most 65535 x 65535; its RGB24 picture must fit a buffer.
bool IsMjpeg(const AM_MEDIA_TYPE& mt) {
    const VIDEOINFOHEADER* vih = HeaderOf(mt);
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_MJPG || !vih) return false;
    const LONG width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
    return width > 0 && width <= 65535 && height != 0 && height >= -65535 && height <= 65535 &&
           FitsABuffer(width, height, 24);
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
        const LONG width = in->bmiHeader.biWidth, height = std::abs(in->bmiHeader.biHeight);
        return out->bmiHeader.biBitCount == bits && out->bmiHeader.biWidth == width &&
                       std::abs(out->bmiHeader.biHeight) == height && FitsABuffer(width, height, bits)
                   ? S_OK
                   : S_FALSE;
    }
    // RGB24 first, then RGB32, both bottom-up at the input's size and rate; RGB32 only where
    // its frame fits a buffer.
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
        const VIDEOINFOHEADER* in = input_.IsConnected() ? HeaderOf(input_.ConnectedType().Get()) : nullptr;
        if (!in || index > 1) return VFW_S_NO_MORE_ITEMS;
        const LONG width = in->bmiHeader.biWidth, height = std::abs(in->bmiHeader.biHeight);
        const WORD bits = index == 0 ? 24 : 32;
        if (!FitsABuffer(width, height, bits)) return VFW_S_NO_MORE_ITEMS;
        mt = filterkit::MakeVideoType(index == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, width, height, bits,
                                      in->AvgTimePerFrame);
        return S_OK;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
        const VIDEOINFOHEADER* out = HeaderOf(ConnectedType().Get());
        if (!out) return E_UNEXPECTED;
        const FrameLayout frame = LayoutOf(out->bmiHeader.biWidth, out->bmiHeader.biHeight, out->bmiHeader.biBitCount);
        if (frame.bytes <= 0 || frame.bytes > std::numeric_limits<long>::max()) return E_OUTOFMEMORY;
        request.cBuffers = std::max<long>(request.cBuffers, 1);
        request.cbBuffer = std::max<long>(request.cbBuffer, static_cast<long>(frame.bytes));
        return S_OK;
    }

private:
    DecoderInput& input_;
};

class Decompressor final : public filterkit::Filter, public IAMDroppedFrames {
public:
    Decompressor() : Filter(CLSID_MjpegDec) {
        auto input = std::make_unique<DecoderInput>(*this);
        auto output = std::make_unique<DecoderOutput>(*this, *input);
        input_ = input.get();
        output_ = output.get();
        AddPin(std::move(input));
        AddPin(std::move(output));
    }

    FILTERKIT_FORWARD_IUNKNOWN(Filter)

    // IAMDroppedFrames: the frames left out (corrupt, or not at the connected size) and the
    // frames delivered since the filter last started.
    HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) override { return Report(dropped_, dropped); }
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* delivered) override { return Report(delivered_, delivered); }
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(long, long*, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long*) override { return E_NOTIMPL; }

    DecoderOutput& Output() { return *output_; }

    // One JPEG decoded into a buffer of the output's format and delivered with the sample's
    // times. A frame is left out, counted, when its header does not declare the connected
    // size (read before anything is allocated for it), when it does not decode, or when there
    // is no memory for its picture; the stream goes on with the next one.
    HRESULT Decode(IMediaSample* sample) {
        if (!output_->IsConnected()) return S_OK;
        const VIDEOINFOHEADER* out = HeaderOf(output_->ConnectedType().Get());
        if (!out) return E_UNEXPECTED;
        BYTE* jpeg = nullptr;
        const long length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&jpeg)) || !jpeg || length <= 0) return Drop();
        const auto size = media::ReadJpegFrameSize(jpeg, static_cast<size_t>(length));
        const LONG width = out->bmiHeader.biWidth, height = std::abs(out->bmiHeader.biHeight);
        if (!size || static_cast<LONG>(size->Width) != width || static_cast<LONG>(size->Height) != height)
            return Drop();
        std::optional<media::DecodedPicture> picture;
        try {
            if (!decoder_) decoder_.emplace();
            picture = decoder_->Decode(jpeg, static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            return Drop();
        }
        if (!picture || picture->Width != width || picture->Height != height) return Drop();
        filterkit::ComPtr<IMediaSample> target;
        HRESULT hr = output_->GetDeliveryBuffer(target);
        if (FAILED(hr)) return hr;
        BYTE* pixels = nullptr;
        const int bytesPerPixel = out->bmiHeader.biBitCount / 8;
        const FrameLayout frame = LayoutOf(width, height, out->bmiHeader.biBitCount);
        if (FAILED(target->GetPointer(&pixels)) || !pixels || target->GetSize() < frame.bytes) return E_UNEXPECTED;
        const bool bottomUp = out->bmiHeader.biHeight > 0;
        const size_t row = static_cast<size_t>(width) * 3;
        for (LONG y = 0; y < height; ++y) {
            const BYTE* from = picture->Bgr.data() + static_cast<size_t>(y) * row;
            BYTE* to = pixels + static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(frame.stride);
            if (bytesPerPixel == 3) {
                std::memcpy(to, from, row);
            } else {
                for (LONG x = 0; x < width; ++x) {
                    std::memcpy(to + 4 * x, from + 3 * x, 3);
                    to[4 * x + 3] = 0xFF;
                }
            }
        }
        target->SetActualDataLength(static_cast<long>(frame.bytes));
        REFERENCE_TIME start = 0, stop = 0;
        hr = sample->GetTime(&start, &stop);
        if (hr == S_OK || hr == VFW_S_NO_STOP_TIME)
            target->SetTime(&start, hr == S_OK ? &stop : nullptr);
        else
            target->SetTime(nullptr, nullptr);
        target->SetSyncPoint(TRUE);
        target->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
        target->SetPreroll(sample->IsPreroll() == S_OK);
        hr = output_->Deliver(target.Get());
        if (hr == S_OK) ++delivered_;
        return hr;
    }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IAMDroppedFrames) return filterkit::ReturnInterface(static_cast<IAMDroppedFrames*>(this), ppv);
        return Filter::QueryExtraInterface(riid, ppv);
    }
    HRESULT OnPause(FILTER_STATE previous) override {
        if (previous == State_Stopped) dropped_ = delivered_ = 0;
        return S_OK;
    }
    HRESULT OnStop() override {
        decoder_.reset();  // made again on the next streaming thread
        return S_OK;
    }

private:
    HRESULT Drop() {
        ++dropped_;
        return S_OK;
    }
    static HRESULT Report(const std::atomic<long>& count, long* value) {
        if (!value) return E_POINTER;
        *value = count.load();
        return S_OK;
    }

    DecoderInput* input_;
    DecoderOutput* output_;
    std::optional<media::JpegDecoder> decoder_;  // used by the streaming thread only
    std::atomic<long> dropped_{0};
    std::atomic<long> delivered_{0};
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
