#include "sound_metering.h"

#include "recording_sound.h"

namespace pipeline {

IBaseFilter* SoundMetering::Insert(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* source) {
    meter_ = tolvi::media::MakeSoundLevelMeter();
    if (!meter_) return source;
    if (SUCCEEDED(graph->AddFilter(meter_.Get(), L"Sound Level Meter"))) {
        SuggestShortSoundBuffers(source);
        if (SUCCEEDED(builder->RenderStream(nullptr, &MEDIATYPE_Audio, source, nullptr, meter_.Get())))
            return meter_.Get();
        graph->RemoveFilter(meter_.Get());
    }
    meter_.Reset();
    return source;
}

std::optional<tolvi::media::SoundLevelMeter::Reading> SoundMetering::Latest() const {
    if (!meter_) return std::nullopt;
    return meter_->Latest();
}

bool SoundMetering::TakeClipped() { return meter_ && meter_->TakeClipped(); }

}  // namespace pipeline
