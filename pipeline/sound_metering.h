#pragma once
// The sound level meter of a graph with a sound device: each Start puts a new meter
// (media/filters/sound_level_meter.h) at the head of the sound's branch, in a preview (where
// the branch ends at it) and in a recording (where the sound goes on from it into the file),
// and its latest level is read from the window's thread. A graph without a sound device gets
// no meter.
#include <dshow.h>

#include <optional>

#include "media/filters/sound_level_meter.h"

namespace pipeline {

class SoundMetering {
public:
    SoundMetering() = default;
    SoundMetering(const SoundMetering&) = delete;
    SoundMetering& operator=(const SoundMetering&) = delete;

    // Start's step for a graph with a sound device: a new meter takes the sound source's stream,
    // asked for short buffers first (a tenth of a second, so that the meter moves ten times a
    // second). Returns where the rest of the sound's branch starts: the meter, or the source
    // itself when the meter cannot take the stream (the recording then goes on without it).
    IBaseFilter* Insert(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* source);
    // The graph was released, and the meter with it.
    void GraphReleased() { meter_.Reset(); }

    // Whether a meter stands in the graph now held.
    bool Metering() const { return meter_ != nullptr; }
    // The latest tenth's level and the count of tenths measured; none while no meter stands in
    // the graph. Reads one atomic word: never waits for the streaming thread.
    std::optional<tolvi::media::SoundLevelMeter::Reading> Latest() const;
    // Whether any tenth clipped since the last call; false while no meter stands in the graph.
    bool TakeClipped();

private:
    filterkit::ComPtr<tolvi::media::SoundLevelMeter> meter_;
};

}  // namespace pipeline
