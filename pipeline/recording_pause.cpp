#include "recording_pause.h"

#include <uuids.h>

#include "capture/pin_list.h"

namespace pipeline {

namespace {

using filterkit::ComPtr;

std::vector<ComPtr<IPin>> ConnectedInputs(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> inputs;
    capture::TPinList pins(filter);
    for (int i = 0; i < pins.Count(); ++i) {
        ComPtr<IPin> peer;
        if (pins.Direction(i) == PINDIR_INPUT && SUCCEEDED(pins.Items(i)->ConnectedTo(&peer)) && peer)
            inputs.emplace_back(pins.Items(i));
    }
    return inputs;
}

IPin* GatePin(tolvi::media::PauseGate& gate, PIN_DIRECTION direction) {
    return direction == PINDIR_INPUT ? static_cast<IPin*>(&gate.Input()) : static_cast<IPin*>(&gate.Output());
}

}  // namespace

RecordingPause::~RecordingPause() = default;

bool RecordingPause::PlaceGates(IGraphBuilder* graph, IBaseFilter* multiplexer) {
    Forget();
    auto clock = std::make_shared<tolvi::media::PauseClock>();
    std::vector<Splice> splices;
    for (ComPtr<IPin>& input : ConnectedInputs(multiplexer)) {
        Splice& splice = splices.emplace_back();
        splice.Input = std::move(input);
        splice.Gate = tolvi::media::MakePauseGate(clock);
        if (FAILED(SpliceIn(graph, splice))) {
            for (Splice& placed : splices) Undo(graph, placed);
            return false;
        }
    }
    if (splices.empty()) return false;
    clock_ = std::move(clock);
    for (Splice& splice : splices) gates_.push_back(std::move(splice.Gate));
    return true;
}

// The pins stay connected as they were until the gate's place is known: what feeds the
// multiplexer's input goes into the gate with the type it had, the gate's output into the input.
HRESULT RecordingPause::SpliceIn(IGraphBuilder* graph, Splice& splice) {
    if (!splice.Gate) return E_OUTOFMEMORY;
    HRESULT hr = splice.Input->ConnectedTo(&splice.Upstream);
    if (FAILED(hr)) return hr;
    hr = splice.Input->ConnectionMediaType(splice.Type.Receive());
    if (FAILED(hr)) return hr;
    const wchar_t* name = splice.Type->majortype == MEDIATYPE_Audio ? L"Sound Pause Gate" : L"Picture Pause Gate";
    hr = graph->AddFilter(splice.Gate.Get(), name);
    if (FAILED(hr)) return hr;
    graph->Disconnect(splice.Upstream.Get());
    graph->Disconnect(splice.Input.Get());
    hr = graph->ConnectDirect(splice.Upstream.Get(), GatePin(*splice.Gate.Get(), PINDIR_INPUT), &splice.Type.Get());
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(GatePin(*splice.Gate.Get(), PINDIR_OUTPUT), splice.Input.Get(), &splice.Type.Get());
    return hr;
}

// The gate taken out again and the pins it stood between connected as they were.
void RecordingPause::Undo(IGraphBuilder* graph, Splice& splice) {
    if (!splice.Gate || !splice.Upstream) return;
    filterkit::ComPtr<IPin> peer;
    if (FAILED(splice.Input->ConnectedTo(&peer)) || peer.Get() != splice.Upstream.Get()) {
        graph->RemoveFilter(splice.Gate.Get());  // disconnects its pins
        graph->Disconnect(splice.Upstream.Get());
        graph->Disconnect(splice.Input.Get());
        graph->ConnectDirect(splice.Upstream.Get(), splice.Input.Get(), &splice.Type.Get());
    }
}

void RecordingPause::Forget() {
    gates_.clear();
    clock_.reset();
}

bool RecordingPause::Pause() {
    if (!Offered()) return false;
    const auto now = gates_.front()->StreamTimeNow();
    return now && clock_->Pause(*now);
}

bool RecordingPause::Resume() {
    if (!Offered()) return false;
    const auto now = gates_.front()->StreamTimeNow();
    return now && clock_->Resume(*now);
}

REFERENCE_TIME RecordingPause::PausedSoFar() const {
    if (!Offered() || clock_->PauseCount() == 0) return 0;
    const auto now = gates_.front()->StreamTimeNow();
    return now ? *now - clock_->RecordedTime(*now) : 0;
}

REFERENCE_TIME RecordingPause::MultiplexerStop(REFERENCE_TIME stop) {
    if (!Offered() || clock_->PauseCount() == 0) return stop;
    const REFERENCE_TIME streamStop = stop - gates_.front()->StartTime();
    clock_->Resume(streamStop);
    return stop - (streamStop - clock_->RecordedTime(streamStop));
}

}  // namespace pipeline
