// The AVI multiplexer: any number of video and sound inputs ("Input 01", "Input 02", ...,
// always one unconnected input ready), one "AVI Out" output that writes the file through the
// IStream of the pin it is connected to. The file is complete when the graph stops, or
// once every input has ended.
#pragma once
#include "media/avi/recording.h"
#include "pin_sinks.h"
#include "filterkit/stream_control.h"

#include "filterkit/filter.h"
#include "filterkit/input_pin.h"
#include "filterkit/output_pin.h"
#include "filterkit/position_seeking.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tolvi::standins {

class AviMux;

class AviMuxOutput : public filterkit::OutputPin {
public:
    explicit AviMuxOutput(AviMux& mux);

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    // The file is written through the downstream pin's IStream: a pin without one is refused.
    HRESULT CompleteConnect(IPin* peer) override;
};

class AviMuxInput : public filterkit::InputPin, public IAMStreamControl {
public:
    AviMuxInput(AviMux& mux, int number);
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::InputPin)

    // IAMStreamControl
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL send_extra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

    // The AVI stream this input writes while recording (its place among the connected inputs).
    std::optional<std::size_t> Stream() const { return stream_; }
    void SetStream(std::optional<std::size_t> stream) { stream_ = stream; }
    // Connection order, for numbering the streams.
    std::uint64_t ConnectedAs() const { return connected_as_; }
    void SetConnectedAs(std::uint64_t order) { connected_as_ = order; }
    // Whether a sample at stream time `start` goes into the file; sends the stream control events.
    bool Admits(std::optional<REFERENCE_TIME> start);
    // The stop time asked for and not yet reached, in stream time.
    std::optional<REFERENCE_TIME> PendingStop();

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;

private:
    AviMux& mux_;
    std::optional<std::size_t> stream_;
    std::uint64_t connected_as_ = 0;
    std::mutex control_lock_;
    filterkit::StreamControl control_;
};

class AviMux : public filterkit::Filter,
               public IConfigInterleaving,
               public IConfigAviMux,
               public filterkit::PositionSeeking {
public:
    AviMux();
    ~AviMux() override;
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::Filter)

    // IConfigInterleaving
    HRESULT STDMETHODCALLTYPE put_Mode(InterleavingMode mode) override;
    HRESULT STDMETHODCALLTYPE get_Mode(InterleavingMode* mode) override;
    HRESULT STDMETHODCALLTYPE put_Interleaving(const REFERENCE_TIME* interleave,
                                               const REFERENCE_TIME* preroll) override;
    HRESULT STDMETHODCALLTYPE get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override;
    // IConfigAviMux
    HRESULT STDMETHODCALLTYPE SetMasterStream(LONG stream) override;
    HRESULT STDMETHODCALLTYPE GetMasterStream(LONG* stream) override;
    HRESULT STDMETHODCALLTYPE SetOutputCompatibilityIndex(BOOL legacy_index) override;
    HRESULT STDMETHODCALLTYPE GetOutputCompatibilityIndex(BOOL* legacy_index) override;
    // IMediaSeeking (filterkit::PositionSeeking): the position is the time written so far.
    LONGLONG SeekingPosition() override;

    // Called by the pins.
    void InputConnected(AviMuxInput& input);
    HRESULT Receive(AviMuxInput& input, IMediaSample* sample);
    HRESULT EndOfStream(AviMuxInput& input);
    void Flushed(AviMuxInput& input);

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnStop() override;

private:
    HRESULT Start();
    void Finish();
    // Reports a failed write once and finishes the file with what it holds.
    HRESULT Failed(const avi::WriteError& error);
    AviMuxOutput& Output() const;

    std::mutex data_lock_;  // the recording: samples come from several streaming threads
    std::unique_ptr<avi::ByteSink> sink_;
    std::unique_ptr<avi::Recording> recording_;
    bool failed_ = false;
    std::uint64_t connections_ = 0;
    int next_input_number_ = 1;
    REFERENCE_TIME last_written_ = 0;

    InterleavingMode mode_ = INTERLEAVE_CAPTURE;
    REFERENCE_TIME interleave_ = 10'000'000;
    REFERENCE_TIME preroll_ = 0;
    LONG master_stream_ = -1;
    BOOL legacy_index_ = TRUE;
};

HRESULT CreateAviMux(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace tolvi::standins
