#pragma once
// The sound branch of a recording: the sound device's capture stream goes into the
// multiplexer through the program's silence filler. The multiplexer times sound by its byte
// count, so a gap in the sound's time stamps (a microphone that drops out) is filled with
// silence on the way, and sound and picture stay in step.
#include <dshow.h>

namespace pipeline {

// Asks every output pin of the sound source that takes suggestions (IAMBufferNegotiation) for
// buffers of a tenth of a second of its current format, before the pin connects. Windows'
// audio capture fills half a second by default: the buffer being filled when the recording
// stops never reaches the file, so the sound would end up to half a second before the picture,
// and a multiplexer that interleaves holds pictures back until the sound has reached their time.
void SuggestShortSoundBuffers(IBaseFilter* soundSource);

// Adds a silence filler to the builder's graph and renders the sound source's stream through
// it into the multiplexer, with short sound buffers; the builder's error when that fails.
HRESULT RenderSoundIntoRecording(ICaptureGraphBuilder2* builder, IBaseFilter* soundSource, IBaseFilter* multiplexer);

}  // namespace pipeline
