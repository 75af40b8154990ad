#pragma once
// The sound branch of a recording: the sound device's capture stream goes into the
// multiplexer through the program's silence filler. The multiplexer times sound by its byte
// count, so a gap in the sound's time stamps (a microphone that drops out) is filled with
// silence on the way, and sound and picture stay in step.
#include <dshow.h>

// Adds a silence filler to the builder's graph and renders the sound source's stream through
// it into the multiplexer; the builder's error when that fails.
HRESULT RenderSoundIntoRecording(ICaptureGraphBuilder2* builder, IBaseFilter* soundSource, IBaseFilter* multiplexer);
