#include "silence_filler.h"

#include <algorithm>
#include <cstring>

#include "pcm_format.h"
#include "sample_copy.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {3B8E2D47-6A1C-4F95-B0E3-7C4D9A2F1E68}
const CLSID kSilenceFillerClsid = {0x3b8e2d47, 0x6a1c, 0x4f95, {0xb0, 0xe3, 0x7c, 0x4d, 0x9a, 0x2f, 0x1e, 0x68}};

}  // namespace

SilenceFiller::SilenceFiller() : TransformFilter(kSilenceFillerClsid, Buffers::OwnAllocator) {}

SilenceFiller::~SilenceFiller() = default;

HRESULT SilenceFiller::CheckInputType(const AM_MEDIA_TYPE& mt) { return PcmFormat(mt) ? S_OK : S_FALSE; }

HRESULT SilenceFiller::OnInputConnected() {
    std::memcpy(&format_, PcmFormat(Input().ConnectedType().Get()), sizeof(PCMWAVEFORMAT));
    return S_OK;
}

// The output offers exactly the type the input was connected with.
HRESULT SilenceFiller::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    return SamePcmFormat(mt, Input().ConnectedType().Get()) ? S_OK : S_FALSE;
}

// As many buffers of the size upstream delivers (half a second where it says nothing), so the
// filter holds the sound up no more than its source does.
HRESULT SilenceFiller::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const ALLOCATOR_PROPERTIES upstream = PropertiesOf(Input().Allocator());
    const long halfSecond =
        std::max<long>(1, long(format_.nAvgBytesPerSec / 2 / format_.nBlockAlign)) * format_.nBlockAlign;
    const long size = upstream.cbBuffer > 0 ? upstream.cbBuffer : halfSecond;
    request.cBuffers = std::max<long>({request.cBuffers, upstream.cBuffers, 4});
    request.cbBuffer =
        std::max<long>(request.cbBuffer, (size + format_.nBlockAlign - 1) / format_.nBlockAlign * format_.nBlockAlign);
    return S_OK;
}

// After a flush the sound starts afresh: no gap is measured across it.
HRESULT SilenceFiller::OnEndFlush() {
    ForgetPosition();
    return TransformFilter::OnEndFlush();
}

HRESULT SilenceFiller::OnPause(FILTER_STATE previous) {
    if (previous == State_Stopped) {
        ForgetPosition();
        gaps_filled_ = 0;
        silence_filled_ = 0;
        jumps_ = 0;
    }
    return S_OK;
}

void SilenceFiller::ForgetPosition() {
    base_.reset();
    bytes_since_base_ = 0;
}

REFERENCE_TIME SilenceFiller::DurationOf(std::uint64_t bytes) const {
    return REFERENCE_TIME(bytes * 10'000'000ull / format_.nAvgBytesPerSec);
}

HRESULT SilenceFiller::OnReceive(IMediaSample* sample) {
    if (!Output().IsConnected()) return S_OK;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const std::uint64_t length = std::uint64_t(std::max<long>(0, sample->GetActualDataLength()));
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const bool stamped = timed == S_OK || timed == VFW_S_NO_STOP_TIME;

    if (stamped && !base_) {
        base_ = start;
        bytes_since_base_ = 0;
    } else if (stamped) {
        const REFERENCE_TIME end = *base_ + DurationOf(bytes_since_base_);
        const REFERENCE_TIME gap = start - end;
        if (gap > kLongestGapFilled) {
            // A clock that jumped: counted, and the sound goes on from the new time.
            ++jumps_;
            base_ = start;
            bytes_since_base_ = 0;
        } else if (gap > kLongestGapLeft) {
            const WAVEFORMATEX& wfx = format_;
            const std::uint64_t silence =
                std::uint64_t(gap) * wfx.nAvgBytesPerSec / 10'000'000ull / wfx.nBlockAlign * wfx.nBlockAlign;
            hr = DeliverSilence(end, silence);
            if (hr != S_OK) return hr;
            bytes_since_base_ += silence;
            ++gaps_filled_;
            silence_filled_ += DurationOf(silence);
        }
    }
    const std::optional<REFERENCE_TIME> from = stamped ? std::optional<REFERENCE_TIME>(start) : std::nullopt;
    bytes_since_base_ += length;
    return DeliverSound(data, length, from, sample);
}

HRESULT SilenceFiller::DeliverSilence(REFERENCE_TIME from, std::uint64_t bytes) {
    if (bytes == 0) return S_OK;
    return DeliverSound(nullptr, bytes, from, nullptr);
}

HRESULT SilenceFiller::DeliverSound(const BYTE* data, std::uint64_t bytes, std::optional<REFERENCE_TIME> start,
                                    IMediaSample* flagsFrom) {
    const WAVEFORMATEX& wfx = format_;
    const std::uint64_t piece = std::max<std::uint64_t>(
        wfx.nBlockAlign, std::uint64_t(Output().AllocatorProperties().cbBuffer) / wfx.nBlockAlign * wfx.nBlockAlign);
    const BYTE quiet = wfx.wBitsPerSample == 8 ? 0x80 : 0x00;
    std::uint64_t done = 0;
    do {
        const std::uint64_t part = std::min(piece, bytes - done);
        filterkit::ComPtr<IMediaSample> buffer;
        HRESULT hr = Output().GetOwnBuffer(buffer);
        if (FAILED(hr)) return hr;
        BYTE* target = nullptr;
        if (FAILED(buffer->GetPointer(&target)) || !target || std::uint64_t(buffer->GetSize()) < part)
            return E_UNEXPECTED;
        if (!data)
            std::memset(target, quiet, std::size_t(part));
        else if (part > 0)
            std::memcpy(target, data + done, std::size_t(part));
        buffer->SetActualDataLength(long(part));
        if (start) {
            REFERENCE_TIME from = *start + DurationOf(done), to = *start + DurationOf(done + part);
            buffer->SetTime(&from, &to);
        } else {
            buffer->SetTime(nullptr, nullptr);
        }
        // Silence is a sync point and nothing else; sound keeps the flags of its sample, the
        // discontinuity on its first buffer only.
        buffer->SetSyncPoint(!flagsFrom || flagsFrom->IsSyncPoint() == S_OK);
        buffer->SetDiscontinuity(flagsFrom && done == 0 && flagsFrom->IsDiscontinuity() == S_OK);
        buffer->SetPreroll(flagsFrom && flagsFrom->IsPreroll() == S_OK);
        hr = Output().Deliver(buffer.Get());
        if (hr != S_OK) return hr;
        done += part;
    } while (done < bytes);
    return S_OK;
}

filterkit::ComPtr<SilenceFiller> MakeSilenceFiller() { return filterkit::MakeComObject<SilenceFiller>(); }

}  // namespace tolvi::media
