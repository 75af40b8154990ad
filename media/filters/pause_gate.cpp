#include "pause_gate.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>

#include "pcm_format.h"
#include "sample_copy.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {C47A1E2B-8F35-4D69-9B07-3E6A5C2D8F14}
const CLSID kPauseGateClsid = {0xc47a1e2b, 0x8f35, 0x4d69, {0x9b, 0x07, 0x3e, 0x6a, 0x5c, 0x2d, 0x8f, 0x14}};

// A picture's AvgTimePerFrame; zero for sound, or where the format does not say.
REFERENCE_TIME FrameDurationOf(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || !mt.pbFormat) return 0;
    if ((mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return std::max<REFERENCE_TIME>(0, reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame);
    if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return std::max<REFERENCE_TIME>(0, reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame);
    return 0;
}

}  // namespace

PauseGate::PauseGate(std::shared_ptr<PauseClock> clock)
    : TransformFilter(kPauseGateClsid, Buffers::InPlaceWhenWritable), clock_(std::move(clock)) {}

PauseGate::~PauseGate() = default;

std::optional<REFERENCE_TIME> PauseGate::StreamTimeNow() const {
    const auto clock = Filter::Clock();
    REFERENCE_TIME now = 0;
    if (State() != State_Running || !clock || FAILED(clock->GetTime(&now))) return std::nullopt;
    return now - StartTime();
}

HRESULT PauseGate::OnPause(FILTER_STATE previous) {
    if (previous == State_Stopped) pauses_passed_ = 0;
    return S_OK;
}

HRESULT PauseGate::CheckInputType(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
}

HRESULT PauseGate::OnInputConnected() {
    const WAVEFORMATEX* wfx = PcmFormat(Input().ConnectedType().Get());
    block_ = wfx ? wfx->nBlockAlign : 0;
    bytes_per_second_ = wfx ? wfx->nAvgBytesPerSec : 0;
    frame_duration_ = FrameDurationOf(Input().ConnectedType().Get());
    return S_OK;
}

// The output offers exactly the type the input was connected with.
HRESULT PauseGate::CheckOutputType(const AM_MEDIA_TYPE& mt) {
    return Input().ConnectedType().SameAs(mt) ? S_OK : S_FALSE;
}

// Buffers of its own only where upstream's may not be changed: as many and as large.
HRESULT PauseGate::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const ALLOCATOR_PROPERTIES upstream = PropertiesOf(Input().Allocator());
    request.cBuffers = std::max<long>({request.cBuffers, upstream.cBuffers, 2});
    request.cbBuffer = std::max<long>(
        {request.cbBuffer, upstream.cbBuffer, static_cast<long>(Input().ConnectedType()->lSampleSize), 1});
    return S_OK;
}

HRESULT PauseGate::OnReceive(IMediaSample* sample) {
    if (!Output().IsConnected()) return S_OK;
    if (!clock_) return Output().Deliver(sample);
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const bool hasStart = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
    if (hasStart && frame_duration_ > 0) clock_->FollowFrames(start, frame_duration_);
    // Never paused: nothing to cut or move.
    if (clock_->PauseCount() == 0) return Output().Deliver(sample);
    if (!hasStart) {
        // Without a time only the moment it comes can tell.
        return clock_->Paused() ? S_OK : Output().Deliver(sample);
    }
    if (block_ != 0) return PassSound(sample, start);
    return PassMoment(sample, start, stop, timed == S_OK);
}

bool PauseGate::MarksDiscontinuity(const PauseClock::Placement& placement) {
    const std::size_t passed = placement.PausesBefore + placement.ResumesWithin;
    const bool marks = passed > pauses_passed_;
    pauses_passed_ = std::max(pauses_passed_, passed);
    return marks;
}

HRESULT PauseGate::PassMoment(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop, bool hasStop) {
    const PauseClock::Placement placement = clock_->Place(start, start + 1);
    if (placement.CutCount > 0) return S_OK;  // taken while paused
    const bool discontinuity = MarksDiscontinuity(placement);
    if (placement.Shift == 0 && !discontinuity) return Output().Deliver(sample);
    BYTE* data = nullptr;
    const long length = std::max<long>(0, sample->GetActualDataLength());
    if (length > 0 && (FAILED(sample->GetPointer(&data)) || !data)) return E_POINTER;
    const REFERENCE_TIME movedStop = stop - placement.Shift;
    return DeliverChanged(sample, data, length, start - placement.Shift, hasStop ? &movedStop : nullptr, discontinuity);
}

HRESULT PauseGate::PassSound(IMediaSample* sample, REFERENCE_TIME start) {
    BYTE* data = nullptr;
    const long length = std::max<long>(0, sample->GetActualDataLength());
    if (length > 0 && (FAILED(sample->GetPointer(&data)) || !data)) return E_POINTER;
    // The sound's own length sets where a pause falls within it, to the block.
    const auto durationOf = [&](std::int64_t bytes) {
        return REFERENCE_TIME(bytes * 10'000'000ll / std::int64_t(bytes_per_second_));
    };
    const auto byteAt = [&](REFERENCE_TIME t) {
        const std::int64_t bytes = std::int64_t(t - start) * bytes_per_second_ / 10'000'000ll / block_ * block_;
        return std::clamp<std::int64_t>(bytes, 0, length);
    };
    const PauseClock::Placement placement = clock_->Place(start, start + durationOf(length));
    const bool uncut = placement.CutCount == 0;
    if (uncut && placement.Shift == 0 && placement.PausesBefore <= pauses_passed_) return Output().Deliver(sample);

    // The sound outside the cuts, joined: in upstream's buffer where it may be written, else in
    // one of the filter's own.
    filterkit::ComPtr<IMediaSample> out;
    BYTE* target = data;
    if (!Output().PassesAllocatorThrough()) {
        const HRESULT hr = Output().GetOwnBuffer(out);
        if (FAILED(hr)) return hr;
        if (FAILED(out->GetPointer(&target)) || !target || out->GetSize() < length) return E_UNEXPECTED;
    }
    std::int64_t kept = 0;
    const auto keep = [&](std::int64_t from, std::int64_t to) {
        if (to <= from) return;
        if (target + kept != data + from) std::memmove(target + kept, data + from, std::size_t(to - from));
        kept += to - from;
    };
    REFERENCE_TIME cursor = start;
    for (std::size_t n = 0; n < placement.CutCount; ++n) {
        keep(byteAt(cursor), byteAt(placement.Cuts[n].From));
        cursor = placement.Cuts[n].To;
    }
    keep(byteAt(cursor), length);
    if (kept == 0) return S_OK;  // all of it paused

    IMediaSample* delivered = out ? out.Get() : sample;
    if (out) CopyTimesAndFlags(sample, out.Get());
    const bool discontinuity = MarksDiscontinuity(placement);
    REFERENCE_TIME movedStart = placement.FirstKeptMoved, movedStop = movedStart + durationOf(kept);
    delivered->SetActualDataLength(long(kept));
    delivered->SetTime(&movedStart, &movedStop);
    if (discontinuity) delivered->SetDiscontinuity(TRUE);
    return Output().Deliver(delivered);
}

HRESULT PauseGate::DeliverChanged(IMediaSample* sample, const BYTE* bytes, long length, REFERENCE_TIME start,
                                  const REFERENCE_TIME* stop, bool discontinuity) {
    filterkit::ComPtr<IMediaSample> out;
    IMediaSample* delivered = sample;
    if (!Output().PassesAllocatorThrough()) {
        HRESULT hr = Output().GetOwnBuffer(out);
        if (FAILED(hr)) return hr;
        BYTE* target = nullptr;
        if (FAILED(out->GetPointer(&target)) || !target || out->GetSize() < length) return E_UNEXPECTED;
        if (length > 0) std::memcpy(target, bytes, std::size_t(length));
        out->SetActualDataLength(length);
        CopyTimesAndFlags(sample, out.Get());
        delivered = out.Get();
    }
    REFERENCE_TIME from = start;
    REFERENCE_TIME to = stop ? *stop : 0;
    delivered->SetTime(&from, stop ? &to : nullptr);
    if (discontinuity) delivered->SetDiscontinuity(TRUE);
    return Output().Deliver(delivered);
}

filterkit::ComPtr<PauseGate> MakePauseGate(std::shared_ptr<PauseClock> clock) {
    return filterkit::MakeComObject<PauseGate>(std::move(clock));
}

}  // namespace tolvi::media
