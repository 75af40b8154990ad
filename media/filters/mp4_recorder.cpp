#include "mp4_recorder.h"

#include <uuids.h>

#include <chrono>
#include <future>
#include <new>
#include <system_error>

#include "filterkit/input_pin.h"
#include "filterkit/stream_control.h"
#include "media/error.h"
#include "media/filters/pcm_format.h"
#include "media/mp4/nv12_conversion.h"
#include "media/picture/picture_layout.h"

namespace tolvi::media {

namespace {

// The filter's class identifier; it is the program's own and never registered.
// {6A1C93D4-2F58-4B07-8E6D-C3B91A4F7E25}
const CLSID kMp4RecorderClsid = {0x6a1c93d4, 0x2f58, 0x4b07, {0x8e, 0x6d, 0xc3, 0xb9, 0x1a, 0x4f, 0x7e, 0x25}};

// How long Stop waits for the pictures on their way to reach the writer.
constexpr std::chrono::seconds kDrainBound{10};

mp4::SourceFormat SourceFormatOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb32:
            return mp4::SourceFormat::Rgb32;
        case PixelFormat::Yuy2:
            return mp4::SourceFormat::Yuy2;
        case PixelFormat::Rgb24:
        default:
            return mp4::SourceFormat::Rgb24;
    }
}

// The camera's picture as a tightly packed NV12 picture.
std::vector<std::uint8_t> ToNv12(const CapturedFrame& frame) {
    const PictureLayout& layout = frame.Layout;
    const std::size_t luma = std::size_t(layout.Width) * std::size_t(layout.Height);
    const std::size_t chromaRows = std::size_t(layout.Height + 1) / 2;
    const std::size_t chromaStride = std::size_t(layout.Width + 1) / 2 * 2;
    std::vector<std::uint8_t> nv12(luma + chromaRows * chromaStride);
    mp4::SourcePicture source{
        SourceFormatOf(layout.Format), layout.Width, layout.Height, frame.Pixels, layout.Stride, layout.BottomUp};
    mp4::Nv12Target target{std::span(nv12).first(luma), layout.Width, std::span(nv12).subspan(luma), int(chromaStride)};
    mp4::ConvertToNv12(source, target);
    return nv12;
}

bool IsRecordablePcm(const AM_MEDIA_TYPE& mt) {
    const WAVEFORMATEX* wave = PcmFormat(mt);
    return wave && (wave->nChannels == 1 || wave->nChannels == 2) &&
           (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16);
}

}  // namespace

// One input: its type check and samples go to the recorder; IAMStreamControl is its own.
class Mp4RecorderInput : public filterkit::InputPin, public IAMStreamControl {
public:
    Mp4RecorderInput(Mp4Recorder& recorder, bool picture)
        : InputPin(recorder, picture ? L"Video" : L"Audio"), recorder_(recorder), picture_(picture) {}
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::InputPin)

    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override {
        std::lock_guard lock(controlLock_);
        control_.StartAt(start, cookie);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override {
        std::lock_guard lock(controlLock_);
        control_.StopAt(stop, sendExtra != FALSE, cookie);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override {
        if (!info) return E_POINTER;
        std::lock_guard lock(controlLock_);
        control_.Info(*info);
        return S_OK;
    }

    // What the stream control makes of a sample starting at stream time `start`; a start
    // reached is told at once, a stop is left to the caller (it is told in its turn).
    filterkit::StreamControl::Step Check(REFERENCE_TIME start) {
        filterkit::StreamControl::Step step;
        {
            std::lock_guard lock(controlLock_);
            step = control_.Check(start + Owner().StartTime());
        }
        if (step.started) Owner().NotifyEvent(EC_STREAM_CONTROL_STARTED, AsEventParam(), LONG_PTR(*step.started));
        return step;
    }
    void TellStopped(DWORD cookie) { Owner().NotifyEvent(EC_STREAM_CONTROL_STOPPED, AsEventParam(), LONG_PTR(cookie)); }
    // A stop asked for and not reached when the stream ends is reached by the end.
    void EndReachesStop() {
        std::optional<DWORD> cookie;
        {
            std::lock_guard lock(controlLock_);
            AM_STREAM_INFO info{};
            control_.Info(info);
            if (info.dwFlags & AM_STREAM_INFO_STOP_DEFINED) cookie = info.dwStopCookie;
            control_.StopAt(nullptr, false, 0);
        }
        if (cookie) TellStopped(*cookie);
    }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IAMStreamControl) return filterkit::ReturnInterface(static_cast<IAMStreamControl*>(this), ppv);
        return InputPin::QueryExtraInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        if (picture_) return mt.majortype == MEDIATYPE_Video && LayoutOfType(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        return IsRecordablePcm(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT OnReceive(IMediaSample* sample) override {
        return picture_ ? recorder_.ReceivePicture(*this, sample) : recorder_.ReceiveSound(*this, sample);
    }
    HRESULT OnEndOfStream() override { return picture_ ? recorder_.PictureEnded(*this) : recorder_.SoundEnded(*this); }
    HRESULT OnBeginFlush() override {
        if (picture_) recorder_.PictureFlushBegins();
        return S_OK;
    }
    HRESULT Inactive() override {
        std::lock_guard lock(controlLock_);
        control_ = {};  // a new run starts flowing, as a new pin would
        return InputPin::Inactive();
    }

private:
    LONG_PTR AsEventParam() { return reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)); }

    Mp4Recorder& recorder_;
    const bool picture_;
    std::mutex controlLock_;
    filterkit::StreamControl control_;
};

Mp4Recorder::Mp4Recorder(Mp4RecorderSettings settings) : Filter(kMp4RecorderClsid), settings_(std::move(settings)) {
    auto picture = std::make_unique<Mp4RecorderInput>(*this, true);
    auto sound = std::make_unique<Mp4RecorderInput>(*this, false);
    picture_ = picture.get();
    sound_ = sound.get();
    AddPin(std::move(picture));
    AddPin(std::move(sound));
}

Mp4Recorder::~Mp4Recorder() = default;

HRESULT Mp4Recorder::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMediaSeeking) return filterkit::ReturnInterface(static_cast<IMediaSeeking*>(this), ppv);
    return Filter::QueryExtraInterface(riid, ppv);
}

// A sample's stream time taken as how far the recording has come.
void Mp4Recorder::Reached(REFERENCE_TIME time) {
    LONGLONG known = position_.load();
    while (time > known && !position_.compare_exchange_weak(known, time)) {
    }
}

std::shared_ptr<Mp4RecordingWriter> Mp4Recorder::WriterNow() const {
    std::lock_guard lock(lock_);
    return writer_;
}

HRESULT Mp4Recorder::OnPause(FILTER_STATE previous) {
    if (previous != State_Stopped) return S_OK;
    Mp4RecordingSettings writing;
    writing.Path = settings_.Path;
    writing.FragmentDuration = settings_.FragmentDuration;
    writing.PictureBacklog = settings_.PictureBacklog;
    std::optional<PictureLayout> layout;
    if (picture_->IsConnected()) {
        const AM_MEDIA_TYPE& type = picture_->ConnectedType().Get();
        layout = LayoutOfType(type);
        if (!layout) return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        writing.Picture = Mp4PictureSettings{layout->Width, layout->Height,
                                             header->AvgTimePerFrame > 0 ? header->AvgTimePerFrame : 333333};
    }
    if (sound_->IsConnected()) {
        const WAVEFORMATEX* wave = PcmFormat(sound_->ConnectedType().Get());
        if (!wave) return VFW_E_TYPE_NOT_ACCEPTED;
        writing.Sound = PcmLayout{int(wave->nSamplesPerSec), int(wave->nChannels), int(wave->wBitsPerSample)};
    }
    if (!writing.Picture && !writing.Sound) return VFW_E_NOT_CONNECTED;
    try {
        auto writer = std::make_shared<Mp4RecordingWriter>(
            std::move(writing), [this](HRESULT failure) { NotifyEvent(EC_ERRORABORT, failure, 0); });
        std::unique_ptr<EncodingQueue> queue;
        if (layout) {
            auto makeConverter = []() -> EncodingQueue::Encoder {
                return [](const CapturedFrame& frame, std::vector<std::uint8_t>& nv12) {
                    nv12 = ToNv12(frame);
                    return S_OK;
                };
            };
            // The writer takes each picture in turn; while its backlog is full this waits, the
            // queue fills, and the camera's next pictures are dropped.
            auto deliver = [writer](EncodedFrame&& frame) {
                const REFERENCE_TIME duration = frame.Times.HasTimes ? frame.Times.Stop - frame.Times.Start : 0;
                return writer->AddPicture(std::move(frame.Bytes), frame.Times.Start, duration)
                           ? EncodingQueue::Handed::Delivered
                           : EncodingQueue::Handed::Refused;
            };
            auto keepsFailing = [this](HRESULT failure) { NotifyEvent(EC_ERRORABORT, failure, 0); };
            queue = std::make_unique<EncodingQueue>(settings_.Workers, settings_.Capacity, makeConverter, deliver,
                                                    keepsFailing);
        }
        std::lock_guard lock(lock_);
        writer_ = std::move(writer);
        queue_ = std::move(queue);
        pictureEnded_ = false;
        soundEnded_ = false;
        position_ = 0;
        droppedBefore_ = 0;
        writtenBefore_ = 0;
        failureBefore_ = S_OK;
    } catch (const media::Error& error) {
        return FAILED(error.Result()) ? error.Result() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::system_error& error) {
        return HRESULT_FROM_WIN32(error.code().value() ? DWORD(error.code().value()) : ERROR_NOT_ENOUGH_MEMORY);
    }
    return S_OK;
}

// The pictures on their way reach the writer (for a bounded time), then the writer encodes and
// writes what it was given and completes the file.
void Mp4Recorder::EndWriting() {
    std::unique_ptr<EncodingQueue> queue;
    std::shared_ptr<Mp4RecordingWriter> writer;
    {
        std::lock_guard lock(lock_);
        queue = std::move(queue_);
        writer = std::move(writer_);
    }
    if (queue) {
        auto handed = std::make_shared<std::promise<void>>();
        auto all = handed->get_future();
        try {
            queue->PushEvent([handed] { handed->set_value(); });
            all.wait_for(kDrainBound);
        } catch (const std::bad_alloc&) {
            // What is on its way is left out; the file is completed with the rest.
        }
        droppedBefore_ = queue->Dropped();
        queue.reset();
    }
    if (writer) {
        failureBefore_ = writer->Finish();
        writtenBefore_ = writer->PicturesWritten();
    }
}

HRESULT Mp4Recorder::OnStop() {
    EndWriting();
    return S_OK;
}

HRESULT Mp4Recorder::ReceivePicture(Mp4RecorderInput& input, IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const bool hasTimes = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
    const auto step = input.Check(hasTimes ? start : 0);
    if (hasTimes && step.deliver) Reached(start);
    std::lock_guard lock(lock_);
    if (!queue_) return VFW_E_WRONG_STATE;
    if (step.stopped) {
        const DWORD cookie = *step.stopped;
        Mp4RecorderInput* pin = &input;
        queue_->PushEvent([pin, cookie] { pin->TellStopped(cookie); });
    }
    if (!step.deliver) return S_OK;
    BYTE* data = nullptr;
    const PictureLayout layout = *LayoutOfType(input.ConnectedType().Get());
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length < 0 || static_cast<size_t>(length) < layout.FrameBytes()) {
        queue_->CountDropped();
        return S_OK;
    }
    FrameTimes times;
    times.HasTimes = hasTimes;
    times.Start = start;
    times.Stop = timed == S_OK ? stop : start;
    times.Discontinuity = sample->IsDiscontinuity() == S_OK;
    queue_->Push(times, [&] {
        return CapturedFrame{layout, std::vector<std::uint8_t>(data, data + layout.FrameBytes())};
    });
    return S_OK;
}

HRESULT Mp4Recorder::ReceiveSound(Mp4RecorderInput& input, IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const auto step = input.Check(timed == S_OK || timed == VFW_S_NO_STOP_TIME ? start : 0);
    if (timed == S_OK && step.deliver) Reached(stop);
    const auto writer = WriterNow();
    if (!writer) return VFW_E_WRONG_STATE;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (step.deliver && SUCCEEDED(sample->GetPointer(&data)) && data && length > 0) {
        try {
            writer->AddSound(std::span(data, std::size_t(length)), start);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    if (step.stopped) input.TellStopped(*step.stopped);
    return S_OK;
}

HRESULT Mp4Recorder::PictureEnded(Mp4RecorderInput& input) {
    {
        std::lock_guard lock(lock_);
        if (queue_) {
            try {
                queue_->PushEvent([this, &input] {
                    input.EndReachesStop();
                    InputEnded(true);
                });
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
    }
    input.EndReachesStop();
    return S_OK;
}

HRESULT Mp4Recorder::SoundEnded(Mp4RecorderInput& input) {
    input.EndReachesStop();
    InputEnded(false);
    return S_OK;
}

// Once every connected input has ended, the file is completed and the graph told.
void Mp4Recorder::InputEnded(bool picture) {
    std::shared_ptr<Mp4RecordingWriter> writer;
    {
        std::lock_guard lock(lock_);
        (picture ? pictureEnded_ : soundEnded_) = true;
        const bool all = (pictureEnded_ || !picture_->IsConnected()) && (soundEnded_ || !sound_->IsConnected());
        if (!all || !writer_) return;
        writer = writer_;
    }
    // Called on the queue's delivery thread for the picture: every picture has been handed on.
    if (writer->Finish() == S_OK)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

void Mp4Recorder::PictureFlushBegins() {
    std::lock_guard lock(lock_);
    if (queue_) queue_->Discard();
}

std::uint64_t Mp4Recorder::DroppedFrames() const {
    std::lock_guard lock(lock_);
    return queue_ ? queue_->Dropped() : droppedBefore_.load();
}

std::uint64_t Mp4Recorder::PicturesWritten() const {
    std::lock_guard lock(lock_);
    return writer_ ? writer_->PicturesWritten() : writtenBefore_.load();
}

HRESULT Mp4Recorder::WriteFailure() const {
    std::lock_guard lock(lock_);
    return writer_ ? writer_->Failure() : failureBefore_.load();
}

filterkit::ComPtr<Mp4Recorder> MakeMp4Recorder(Mp4RecorderSettings settings) {
    return filterkit::MakeComObject<Mp4Recorder>(std::move(settings));
}

}  // namespace tolvi::media
