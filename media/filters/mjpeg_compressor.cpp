#include "mjpeg_compressor.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "filterkit/formats.h"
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

MjpegCompressor::MjpegCompressor(CompressorSettings settings)
    : TransformFilter(kMjpegCompressorClsid, Buffers::OwnAllocator), settings_(std::move(settings)) {}

MjpegCompressor::~MjpegCompressor() = default;

HRESULT MjpegCompressor::CheckInputType(const AM_MEDIA_TYPE& mt) {
    const auto layout = LayoutOfType(mt);
    if (!layout) return S_FALSE;
    // Once the output is connected, a new input type must keep the picture's size.
    if (Output().IsConnected() && (layout->Width != layout_.Width || layout->Height != layout_.Height)) return S_FALSE;
    return S_OK;
}

HRESULT MjpegCompressor::OnInputConnected() {
    layout_ = *LayoutOfType(Input().ConnectedType().Get());
    return S_OK;
}

HRESULT MjpegCompressor::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_MJPG) return S_FALSE;
    const VIDEOINFOHEADER* vih = HeaderOf(mt);
    return vih && vih->bmiHeader.biWidth == layout_.Width && std::abs(vih->bmiHeader.biHeight) == layout_.Height
               ? S_OK
               : S_FALSE;
}

HRESULT MjpegCompressor::GetOutputType(size_t index, filterkit::MediaType& mt) {
    if (index > 0) return VFW_S_NO_MORE_ITEMS;
    mt = MjpegTypeFor(Input().ConnectedType().Get());
    return mt.IsEmpty() ? VFW_S_NO_MORE_ITEMS : S_OK;
}

HRESULT MjpegCompressor::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const VIDEOINFOHEADER* vih = HeaderOf(Output().ConnectedType().Get());
    if (!vih) return E_UNEXPECTED;
    // A few JPEGs on their way downstream; each buffer holds the largest a frame may be.
    request.cBuffers = std::max<long>(request.cBuffers, 4);
    request.cbBuffer = std::max<long>(request.cbBuffer, static_cast<long>(vih->bmiHeader.biSizeImage));
    return S_OK;
}

// A JPEG larger than the buffers is lost and counted; a refusal ends the stream downstream
// until the next flush or stop (upstream is told at its next sample).
EncodingQueue::Handed MjpegCompressor::DeliverFrame(const EncodedFrame& frame) {
    if (downstream_result_.load() != S_OK) return EncodingQueue::Handed::Refused;
    if (frame.Bytes.size() > static_cast<size_t>(std::max<long>(0, Output().AllocatorProperties().cbBuffer)))
        return EncodingQueue::Handed::Dropped;
    filterkit::ComPtr<IMediaSample> sample;
    HRESULT hr = Output().GetOwnBuffer(sample);
    BYTE* data = nullptr;
    if (SUCCEEDED(hr) && (FAILED(sample->GetPointer(&data)) || !data)) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
        if (frame.Bytes.size() > static_cast<size_t>(sample->GetSize())) return EncodingQueue::Handed::Dropped;
        std::memcpy(data, frame.Bytes.data(), frame.Bytes.size());
        sample->SetActualDataLength(static_cast<long>(frame.Bytes.size()));
        REFERENCE_TIME start = frame.Times.Start, stop = frame.Times.Stop;
        sample->SetTime(frame.Times.HasTimes ? &start : nullptr, frame.Times.HasTimes ? &stop : nullptr);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(frame.Times.Discontinuity);
        hr = Output().Deliver(sample.Get());
    }
    if (hr == S_OK) return EncodingQueue::Handed::Delivered;
    HRESULT expected = S_OK;
    downstream_result_.compare_exchange_strong(expected, hr);
    return EncodingQueue::Handed::Refused;
}

HRESULT MjpegCompressor::OnPause(FILTER_STATE previous) {
    if (previous != State_Stopped) return S_OK;
    downstream_result_ = S_OK;
    const float quality = settings_.Quality;
    const JpegEncoder::OptionsObserver observer = settings_.OptionsObserver;
    auto makeEncoder = [quality, observer]() -> EncodingQueue::Encoder {
        auto encoder = std::make_shared<JpegEncoder>(quality, observer);
        return [encoder](const CapturedFrame& frame, std::vector<std::uint8_t>& jpeg) {
            std::vector<std::uint8_t> rows = TopDownBgr24(frame);
            jpeg = encoder->Encode(rows.data(), frame.Layout.Width, frame.Layout.Height, frame.Layout.Width * 3);
            if (!jpeg.empty()) return S_OK;
            return FAILED(encoder->LastResult()) ? encoder->LastResult() : E_FAIL;
        };
    };
    auto deliver = [this](EncodedFrame&& frame) { return DeliverFrame(frame); };
    // Frames that keep failing (memory that runs out, an encoder that fails) end the graph's
    // stream, as any filter's error does: the graph is told and the recording can be ended.
    auto keepsFailing = [this](HRESULT failure) { NotifyEvent(EC_ERRORABORT, failure, 0); };
    std::unique_ptr<EncodingQueue> queue;
    try {
        queue =
            std::make_unique<EncodingQueue>(settings_.Workers, settings_.Capacity, makeEncoder, deliver, keepsFailing);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::system_error& error) {
        return HRESULT_FROM_WIN32(error.code().value() ? static_cast<DWORD>(error.code().value())
                                                       : ERROR_NOT_ENOUGH_MEMORY);
    }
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
    queue.reset();  // joins the workers and the delivery thread; frames still queued are forgotten
    return S_OK;
}

HRESULT MjpegCompressor::OnReceive(IMediaSample* sample) {
    const HRESULT downstream = downstream_result_.load();
    if (downstream != S_OK) return downstream;  // downstream refuses: the source stops sending
    std::lock_guard lock(queue_lock_);
    if (!queue_) return VFW_E_WRONG_STATE;
    BYTE* data = nullptr;
    const PictureLayout layout = layout_;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length < 0 || static_cast<size_t>(length) < layout.FrameBytes()) {
        queue_->CountDropped();  // not a whole picture: nothing to encode
        return S_OK;
    }
    FrameTimes times;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    if (timed == S_OK || timed == VFW_S_NO_STOP_TIME) {
        times.HasTimes = true;
        times.Start = start;
        times.Stop = timed == S_OK ? stop : start + 1;
    }
    times.Discontinuity = sample->IsDiscontinuity() == S_OK;
    // Copying the frame, once the queue has room for it, is all the streaming thread does for it.
    queue_->Push(times, [&] {
        return CapturedFrame{layout, std::vector<std::uint8_t>(data, data + layout.FrameBytes())};
    });
    return S_OK;
}

// End of stream and a new segment go downstream after the frames that came before them.
HRESULT MjpegCompressor::PassOnInTurn(std::function<void()> event) {
    {
        std::lock_guard lock(queue_lock_);
        if (queue_) {
            try {
                queue_->PushEvent(std::move(event));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
    }
    event();
    return S_OK;
}

HRESULT MjpegCompressor::OnEndOfStream() {
    return PassOnInTurn([this] { TransformFilter::OnEndOfStream(); });
}

HRESULT MjpegCompressor::OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return PassOnInTurn([this, start, stop, rate] { TransformFilter::OnNewSegment(start, stop, rate); });
}

HRESULT MjpegCompressor::OnBeginFlush() {
    {
        std::lock_guard lock(queue_lock_);
        if (queue_) queue_->Discard();
    }
    return TransformFilter::OnBeginFlush();
}

// Downstream sees EndFlush only once the frame it was being handed (if any) is back, so nothing
// from before the flush reaches it after; then a refusal of downstream's is forgotten.
HRESULT MjpegCompressor::OnEndFlush() {
    EncodingQueue* queue = nullptr;
    {
        std::lock_guard lock(queue_lock_);
        queue = queue_.get();
    }
    // The queue goes only in OnStop, which the graph does not call while a flush is under way.
    if (queue) queue->WaitForHandOver();
    downstream_result_ = S_OK;
    return TransformFilter::OnEndFlush();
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
