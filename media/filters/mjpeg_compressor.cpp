#include "mjpeg_compressor.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "filterkit/formats.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "media/filters/encoding_queue.h"
#include "media/picture/png_file.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {3B8E6F21-7C4D-4A9E-B1F2-5D6C7E8F9A01}
const CLSID kMjpegCompressorClsid = {0x3b8e6f21, 0x7c4d, 0x4a9e, {0xb1, 0xf2, 0x5d, 0x6c, 0x7e, 0x8f, 0x9a, 0x01}};

const VIDEOINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

filterkit::MediaType MjpegTypeFor(const AM_MEDIA_TYPE& input) {
    const auto layout = LayoutOfType(input);
    if (!layout) return {};
    const VIDEOINFOHEADER* in = HeaderOf(input);
    filterkit::MediaType mt =
        filterkit::MakeCompressedVideoType(MEDIASUBTYPE_MJPG, layout->Width, layout->Height, 24, in->AvgTimePerFrame);
    if (auto* out = mt.FormatAs<VIDEOINFOHEADER>()) {
        out->rcSource = in->rcSource;
        out->rcTarget = in->rcTarget;
    }
    return mt;
}

class CompressorInputPin : public filterkit::InputPin {
public:
    explicit CompressorInputPin(MjpegCompressor& filter) : InputPin(filter, L"In"), compressor_(filter) {}

    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    const PictureLayout& Layout() const { return layout_; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT CompleteConnect(IPin*) override {
        layout_ = *LayoutOfType(ConnectedType().Get());
        return S_OK;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return compressor_.Receive(sample); }
    HRESULT OnEndOfStream() override {
        compressor_.EndOfStream();
        return S_OK;
    }
    HRESULT OnBeginFlush() override {
        compressor_.BeginFlush();
        return S_OK;
    }
    HRESULT OnEndFlush() override;

private:
    MjpegCompressor& compressor_;
    PictureLayout layout_;
};

class CompressorOutputPin : public filterkit::OutputPin {
public:
    CompressorOutputPin(MjpegCompressor& filter, CompressorInputPin& input)
        : OutputPin(filter, L"Out"), input_(input) {}

    // One JPEG downstream as a key frame with its frame's times.
    HRESULT DeliverFrame(const EncodedFrame& frame) {
        filterkit::ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample);
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_UNEXPECTED;
        if (frame.Bytes.size() > static_cast<size_t>(sample->GetSize())) return S_FALSE;  // cannot be held: lost
        std::memcpy(data, frame.Bytes.data(), frame.Bytes.size());
        sample->SetActualDataLength(static_cast<long>(frame.Bytes.size()));
        REFERENCE_TIME start = frame.Times.Start, stop = frame.Times.Stop;
        sample->SetTime(frame.Times.HasTimes ? &start : nullptr, frame.Times.HasTimes ? &stop : nullptr);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(frame.Times.Discontinuity);
        return Deliver(sample.Get());
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        if (!input_.IsConnected() || mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_MJPG) return S_FALSE;
        const VIDEOINFOHEADER* vih = HeaderOf(mt);
        const PictureLayout& layout = input_.Layout();
        return vih && vih->bmiHeader.biWidth == layout.Width && std::abs(vih->bmiHeader.biHeight) == layout.Height
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override {
        if (index > 0 || !input_.IsConnected()) return VFW_S_NO_MORE_ITEMS;
        mt = MjpegTypeFor(input_.ConnectedType().Get());
        return mt.IsEmpty() ? VFW_S_NO_MORE_ITEMS : S_OK;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override {
        const VIDEOINFOHEADER* vih = HeaderOf(ConnectedType().Get());
        if (!vih) return E_UNEXPECTED;
        // A few JPEGs on their way downstream; each buffer holds the largest a frame may be.
        request.cBuffers = std::max<long>(request.cBuffers, 4);
        request.cbBuffer = std::max<long>(request.cbBuffer, static_cast<long>(vih->bmiHeader.biSizeImage));
        return S_OK;
    }

private:
    CompressorInputPin& input_;
};

HRESULT CompressorInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    const auto layout = LayoutOfType(mt);
    if (!layout) return S_FALSE;
    // Once the output is connected, a new input type must keep the picture's size.
    CompressorOutputPin* output = compressor_.output_;
    if (output->IsConnected() && (layout->Width != layout_.Width || layout->Height != layout_.Height)) return S_FALSE;
    return S_OK;
}

HRESULT CompressorInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin::NewSegment(start, stop, rate);
    CompressorOutputPin* output = compressor_.output_;
    return output->IsConnected() ? output->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CompressorInputPin::OnEndFlush() {
    CompressorOutputPin* output = compressor_.output_;
    return output->IsConnected() ? output->DeliverEndFlush() : S_OK;
}

MjpegCompressor::MjpegCompressor(CompressorSettings settings)
    : Filter(kMjpegCompressorClsid), settings_(std::move(settings)) {
    auto input = std::make_unique<CompressorInputPin>(*this);
    auto output = std::make_unique<CompressorOutputPin>(*this, *input);
    input_ = input.get();
    output_ = output.get();
    AddPin(std::move(input));
    AddPin(std::move(output));
}

MjpegCompressor::~MjpegCompressor() = default;

HRESULT MjpegCompressor::OnPause(FILTER_STATE previous) {
    if (previous != State_Stopped) return S_OK;
    downstream_result_ = S_OK;
    const float quality = settings_.Quality;
    const JpegEncoder::OptionsObserver observer = settings_.OptionsObserver;
    auto makeEncoder = [quality, observer]() -> EncodingQueue::Encoder {
        auto encoder = std::make_shared<JpegEncoder>(quality, observer);
        return [encoder](const CapturedFrame& frame) {
            std::vector<std::uint8_t> rows = TopDownBgr24(frame);
            return encoder->Encode(rows.data(), frame.Layout.Width, frame.Layout.Height, frame.Layout.Width * 3);
        };
    };
    auto deliver = [this](EncodedFrame&& frame) {
        const HRESULT hr = output_->DeliverFrame(frame);
        if (hr != S_OK) downstream_result_ = hr;
    };
    auto endOfStream = [this] {
        if (output_->IsConnected()) output_->DeliverEndOfStream();
    };
    auto queue =
        std::make_unique<EncodingQueue>(settings_.Workers, settings_.Capacity, makeEncoder, deliver, endOfStream);
    std::lock_guard lock(queue_lock_);
    queue_ = std::move(queue);
    dropped_before_ = 0;
    delivered_before_ = 0;
    return S_OK;
}

HRESULT MjpegCompressor::OnStop() {
    // The pins are inactive already: a delivery waiting for a buffer has returned.
    std::unique_ptr<EncodingQueue> queue;
    {
        std::lock_guard lock(queue_lock_);
        queue = std::move(queue_);
    }
    if (queue) {
        dropped_before_ = queue->Dropped();
        delivered_before_ = queue->Delivered();
    }
    queue.reset();  // joins the workers and the delivery thread
    return S_OK;
}

HRESULT MjpegCompressor::Receive(IMediaSample* sample) {
    const HRESULT downstream = downstream_result_.load();
    if (downstream != S_OK) return downstream;  // downstream refuses: the source stops sending
    BYTE* data = nullptr;
    const PictureLayout& layout = input_->Layout();
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length < 0 || static_cast<size_t>(length) < layout.FrameBytes())
        return S_OK;  // not a whole picture: nothing to encode
    FrameTimes times;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    if (timed == S_OK || timed == VFW_S_NO_STOP_TIME) {
        times.HasTimes = true;
        times.Start = start;
        times.Stop = timed == S_OK ? stop : start + 1;
    }
    times.Discontinuity = sample->IsDiscontinuity() == S_OK;
    std::lock_guard lock(queue_lock_);
    if (!queue_) return VFW_E_WRONG_STATE;
    // Copying the frame is all the streaming thread does for it.
    CapturedFrame frame{layout, std::vector<std::uint8_t>(data, data + layout.FrameBytes())};
    queue_->Push(std::move(frame), times);
    return S_OK;
}

void MjpegCompressor::EndOfStream() {
    {
        std::lock_guard lock(queue_lock_);
        if (queue_) {
            queue_->PushEndOfStream();
            return;
        }
    }
    if (output_->IsConnected()) output_->DeliverEndOfStream();
}

void MjpegCompressor::BeginFlush() {
    {
        std::lock_guard lock(queue_lock_);
        if (queue_) queue_->Discard();
    }
    if (output_->IsConnected()) output_->DeliverBeginFlush();
}

std::uint64_t MjpegCompressor::DroppedFrames() const {
    std::lock_guard lock(queue_lock_);
    return queue_ ? queue_->Dropped() : dropped_before_.load();
}

std::uint64_t MjpegCompressor::DeliveredFrames() const {
    std::lock_guard lock(queue_lock_);
    return queue_ ? queue_->Delivered() : delivered_before_.load();
}

unsigned MjpegCompressor::Workers() const {
    std::lock_guard lock(queue_lock_);
    return queue_ ? queue_->Workers() : 0;
}

size_t MjpegCompressor::Capacity() const {
    std::lock_guard lock(queue_lock_);
    return queue_ ? queue_->Capacity() : 0;
}

filterkit::ComPtr<MjpegCompressor> MakeMjpegCompressor(CompressorSettings settings) {
    return filterkit::MakeComObject<MjpegCompressor>(std::move(settings));
}

}  // namespace tolvi::media
