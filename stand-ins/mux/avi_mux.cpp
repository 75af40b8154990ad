#include "avi_mux.h"

#include "stream_format.h"

#include <algorithm>
#include <vector>

namespace tolvi::standins {
namespace {

constexpr long kOutputBufferSize = 256 * 1024;

// The whole blocks of sound in the first `span` (100 ns units) of a buffer of that type;
// `length` for a type that is not sound.
long SoundBytesBefore(const AM_MEDIA_TYPE& mt, REFERENCE_TIME span, long length) {
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX)) return length;
    const auto& wave = *reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (wave.nBlockAlign == 0 || wave.nAvgBytesPerSec == 0) return length;
    const long long bytes = span * static_cast<long long>(wave.nAvgBytesPerSec) / 10'000'000;
    return static_cast<long>(std::min<long long>(length, bytes / wave.nBlockAlign * wave.nBlockAlign));
}

std::wstring InputName(int number) {
    std::wstring name = L"Input 00";
    name[6] = wchar_t(L'0' + number / 10 % 10);
    name[7] = wchar_t(L'0' + number % 10);
    return name;
}

}  // namespace

// ---- output pin ----

AviMuxOutput::AviMuxOutput(AviMux& mux) : OutputPin(mux, L"AVI Out") {}

HRESULT AviMuxOutput::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
    return mt.subtype == MEDIASUBTYPE_Avi || mt.subtype == GUID_NULL ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviMuxOutput::GetMediaType(size_t index, filterkit::MediaType& mt) {
    if (index > 0) return VFW_S_NO_MORE_ITEMS;
    mt.Reset();
    mt->majortype = MEDIATYPE_Stream;
    mt->subtype = MEDIASUBTYPE_Avi;
    mt->bFixedSizeSamples = TRUE;
    mt->bTemporalCompression = FALSE;
    mt->lSampleSize = 1;
    mt->formattype = GUID_NULL;
    return S_OK;
}

HRESULT AviMuxOutput::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    request.cBuffers = std::max(request.cBuffers, 2L);
    request.cbBuffer = std::max(request.cbBuffer, kOutputBufferSize);
    request.cbAlign = std::max(request.cbAlign, 1L);
    return S_OK;
}

HRESULT AviMuxOutput::CompleteConnect(IPin* peer) {
    filterkit::ComPtr<IStream> stream;
    if (FAILED(peer->QueryInterface(IID_PPV_ARGS(&stream)))) return VFW_E_NO_TRANSPORT;
    return OutputPin::CompleteConnect(peer);
}

// ---- input pins ----

AviMuxInput::AviMuxInput(AviMux& mux, int number) : InputPin(mux, InputName(number)), mux_(mux) {}

HRESULT AviMuxInput::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IAMStreamControl) return filterkit::ReturnInterface(static_cast<IAMStreamControl*>(this), ppv);
    return InputPin::QueryExtraInterface(riid, ppv);
}

HRESULT AviMuxInput::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    return StreamFromMediaType(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviMuxInput::CompleteConnect(IPin* peer) {
    const HRESULT hr = InputPin::CompleteConnect(peer);
    if (SUCCEEDED(hr)) mux_.InputConnected(*this);
    return hr;
}

HRESULT AviMuxInput::OnReceive(IMediaSample* sample) { return mux_.Receive(*this, sample); }

HRESULT AviMuxInput::OnEndOfStream() { return mux_.EndOfStream(*this); }

HRESULT AviMuxInput::OnBeginFlush() {
    mux_.Flushed(*this);
    return S_OK;
}

HRESULT AviMuxInput::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
    std::lock_guard lock(control_lock_);
    control_.StartAt(start, cookie);
    return S_OK;
}

HRESULT AviMuxInput::StopAt(const REFERENCE_TIME* stop, BOOL send_extra, DWORD cookie) {
    std::lock_guard lock(control_lock_);
    control_.StopAt(stop, send_extra != FALSE, cookie);
    return S_OK;
}

HRESULT AviMuxInput::GetInfo(AM_STREAM_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard lock(control_lock_);
    control_.Info(*info);
    return S_OK;
}

bool AviMuxInput::Admits(std::optional<REFERENCE_TIME> start) {
    filterkit::StreamControl::Step step;
    {
        std::lock_guard lock(control_lock_);
        // A sample without a time is taken at the time the graph started.
        step = control_.Check(start.value_or(0) + Owner().StartTime());
    }
    const auto pin = reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this));
    if (step.started) Owner().NotifyEvent(EC_STREAM_CONTROL_STARTED, pin, LONG_PTR(*step.started));
    if (step.stopped) Owner().NotifyEvent(EC_STREAM_CONTROL_STOPPED, pin, LONG_PTR(*step.stopped));
    return step.deliver;
}

std::optional<REFERENCE_TIME> AviMuxInput::PendingStop() {
    std::lock_guard lock(control_lock_);
    const auto stop = control_.PendingStop();
    if (!stop) return std::nullopt;
    return *stop - Owner().StartTime();
}

// ---- the filter ----

AviMux::AviMux() : Filter(CLSID_AviDest) {
    AddPin(std::make_unique<AviMuxOutput>(*this));
    AddPin(std::make_unique<AviMuxInput>(*this, next_input_number_++));
}

AviMux::~AviMux() = default;

AviMuxOutput& AviMux::Output() const { return static_cast<AviMuxOutput&>(*PinAt(0)); }

HRESULT AviMux::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IConfigInterleaving)
        return filterkit::ReturnInterface(static_cast<IConfigInterleaving*>(this), ppv);
    if (riid == IID_IConfigAviMux) return filterkit::ReturnInterface(static_cast<IConfigAviMux*>(this), ppv);
    if (riid == IID_IMediaSeeking) return filterkit::ReturnInterface(static_cast<IMediaSeeking*>(this), ppv);
    return Filter::QueryExtraInterface(riid, ppv);
}

void AviMux::InputConnected(AviMuxInput& input) {
    std::lock_guard lock(StateLock());
    input.SetConnectedAs(++connections_);
    for (size_t n = 1; n < PinCount(); ++n)
        if (!PinAt(n)->IsConnected()) return;
    AddPin(std::make_unique<AviMuxInput>(*this, next_input_number_++));
}

HRESULT AviMux::OnPause(FILTER_STATE previous) {
    if (previous != State_Stopped) return S_OK;
    return Start();
}

HRESULT AviMux::Start() {
    std::lock_guard lock(data_lock_);
    recording_.reset();
    sink_.reset();
    failed_ = false;
    last_written_ = 0;

    // The connected inputs in the order they were connected are the file's streams.
    std::vector<AviMuxInput*> inputs;
    for (size_t n = 1; n < PinCount(); ++n) {
        auto* input = static_cast<AviMuxInput*>(PinAt(n));
        input->SetStream(std::nullopt);
        if (input->IsConnected()) inputs.push_back(input);
    }
    // Nothing to write (no input, or nowhere to write to): the graph may still run. Pause is
    // never failed here, since a graph whose Pause fails half-way is left with some filters
    // paused (Wine's cannot be stopped then).
    if (inputs.empty() || !Output().IsConnected()) return S_OK;
    std::sort(inputs.begin(), inputs.end(),
              [](const AviMuxInput* a, const AviMuxInput* b) { return a->ConnectedAs() < b->ConnectedAs(); });
    std::vector<avi::RecordingStream> streams;
    for (auto* input : inputs) {
        auto stream = StreamFromMediaType(input->ConnectedType().Get());
        if (!stream) return S_OK;  // cannot happen: the type was checked at connection
        input->SetStream(streams.size());
        streams.push_back(std::move(*stream));
    }

    filterkit::ComPtr<IStream> stream;
    if (FAILED(Output().Peer()->QueryInterface(IID_PPV_ARGS(&stream)))) return S_OK;  // checked at connection
    sink_ = std::make_unique<StreamSink>(stream.Get());
    avi::RecordingOptions options;
    options.writer.legacy_index = legacy_index_ != FALSE;
    options.writer.max_file_size = RoomForFile(stream.Get());  // the super indexes are sized for it
    options.interleave_window = (mode_ == INTERLEAVE_NONE || mode_ == INTERLEAVE_NONE_BUFFERED) ? 0 : interleave_;
    try {
        recording_ = std::make_unique<avi::Recording>(*sink_, std::move(streams), options);
    } catch (const avi::WriteError& error) {
        Failed(error);  // a streaming error, not a failed Pause (see above)
        sink_.reset();
    } catch (const std::exception&) {
        Failed(avi::WriteError(E_OUTOFMEMORY, "the recording could not start"));
        sink_.reset();
    }
    return S_OK;
}

HRESULT AviMux::Failed(const avi::WriteError& error) {
    const HRESULT code = FAILED(error.Code()) ? HRESULT(error.Code()) : E_FAIL;
    if (!failed_) {
        failed_ = true;
        NotifyEvent(EC_ERRORABORT, code, 0);
    }
    // Every chunk written before the failure stays, in a file readers take whole.
    if (recording_) recording_->Salvage();
    return code;
}

HRESULT AviMux::Receive(AviMuxInput& input, IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    std::optional<std::int64_t> at;
    if (timed == S_OK || timed == VFW_S_NO_STOP_TIME) at = start;
    if (!input.Admits(at)) return S_OK;  // outside the times IAMStreamControl set

    std::lock_guard lock(data_lock_);
    // After a failed write (already reported to the graph) the sources are told to stop
    // sending, without another error of their own.
    if (failed_) return S_FALSE;
    if (!recording_ || !input.Stream()) return VFW_E_WRONG_STATE;
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    long length = sample->GetActualDataLength();
    // Sound that runs past the stop time is cut there, so that the sound of a recording ended
    // with a timed stop ends with the picture rather than up to a buffer later.
    if (timed == S_OK && stop > start) {
        if (const auto stop_at = input.PendingStop(); stop_at && *stop_at > start && *stop_at < stop)
            length = std::min(length, SoundBytesBefore(input.ConnectedType().Get(), *stop_at - start, length));
    }
    try {
        recording_->Receive(*input.Stream(), at, {data, std::size_t(std::max(length, 0L))},
                            sample->IsSyncPoint() == S_OK);
        last_written_ = recording_->WrittenTime();
    } catch (const avi::WriteError& error) {
        Failed(error);
        return S_FALSE;
    } catch (const std::exception&) {  // no memory for the queued chunks
        Failed(avi::WriteError(E_OUTOFMEMORY, "out of memory"));
        return S_FALSE;
    }
    return S_OK;
}

HRESULT AviMux::EndOfStream(AviMuxInput& input) {
    bool complete = false;
    {
        std::lock_guard lock(data_lock_);
        if (!recording_ || !input.Stream() || failed_) return S_OK;
        try {
            // Each input counts once, however often it says so.
            if (recording_->EndOfStream(*input.Stream())) {
                Finish();
                complete = !failed_;
            }
        } catch (const avi::WriteError& error) {
            Failed(error);
        } catch (const std::exception&) {
            Failed(avi::WriteError(E_OUTOFMEMORY, "out of memory"));
        }
    }
    // Every input ended: the file is complete, and the writer hears so.
    if (complete) Output().DeliverEndOfStream();
    return S_OK;
}

void AviMux::Flushed(AviMuxInput& input) {
    std::lock_guard lock(data_lock_);
    if (recording_ && input.Stream()) recording_->Flushed(*input.Stream());
}

void AviMux::Finish() {
    if (!recording_ || failed_) return;
    try {
        recording_->Finish();
        last_written_ = recording_->WrittenTime();
    } catch (const avi::WriteError& error) {
        Failed(error);
    } catch (const std::exception&) {
        Failed(avi::WriteError(E_OUTOFMEMORY, "out of memory"));
    }
}

HRESULT AviMux::OnStop() {
    std::lock_guard lock(data_lock_);
    Finish();  // a failure is reported to the graph as an event; stopping itself succeeds
    recording_.reset();
    sink_.reset();
    return S_OK;
}

// ---- IConfigInterleaving ----

HRESULT AviMux::put_Mode(InterleavingMode mode) {
    if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
    std::lock_guard lock(StateLock());
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    mode_ = mode;
    return S_OK;
}

HRESULT AviMux::get_Mode(InterleavingMode* mode) {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
}

HRESULT AviMux::put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) {
    if (!interleave || !preroll) return E_POINTER;
    if (*interleave < 0 || *preroll < 0) return E_INVALIDARG;
    std::lock_guard lock(StateLock());
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    interleave_ = *interleave;
    preroll_ = *preroll;
    return S_OK;
}

HRESULT AviMux::get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) {
    if (!interleave || !preroll) return E_POINTER;
    *interleave = interleave_;
    *preroll = preroll_;
    return S_OK;
}

// ---- IConfigAviMux ----

HRESULT AviMux::SetMasterStream(LONG stream) {
    if (stream < -1) return E_INVALIDARG;
    std::lock_guard lock(StateLock());
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    master_stream_ = stream;
    return S_OK;
}

HRESULT AviMux::GetMasterStream(LONG* stream) {
    if (!stream) return E_POINTER;
    *stream = master_stream_;
    return S_OK;
}

HRESULT AviMux::SetOutputCompatibilityIndex(BOOL legacy_index) {
    std::lock_guard lock(StateLock());
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    legacy_index_ = legacy_index;
    return S_OK;
}

HRESULT AviMux::GetOutputCompatibilityIndex(BOOL* legacy_index) {
    if (!legacy_index) return E_POINTER;
    *legacy_index = legacy_index_;
    return S_OK;
}

LONGLONG AviMux::SeekingPosition() {
    std::lock_guard lock(data_lock_);
    return last_written_;
}

HRESULT CreateAviMux(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto mux = filterkit::MakeComObject<AviMux>();
    if (!mux) return E_OUTOFMEMORY;
    return mux->QueryInterface(riid, ppv);
}

}  // namespace tolvi::standins
