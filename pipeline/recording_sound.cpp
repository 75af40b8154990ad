#include "recording_sound.h"

#include <mmreg.h>

#include "capture/pin_list.h"
#include "capture/stream_format.h"
#include "filterkit/com_object.h"
#include "media/filters/silence_filler.h"

namespace pipeline {

namespace {

// The block-aligned byte count of a tenth of a second of the format; 0 for a format that is
// not a usable wave format.
long TenthOfASecond(const AM_MEDIA_TYPE& type) {
    if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) return 0;
    const auto& wave = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    if (wave.nBlockAlign == 0 || wave.nAvgBytesPerSec == 0) return 0;
    const long blocks = long(wave.nAvgBytesPerSec / 10 / wave.nBlockAlign);
    return (blocks > 0 ? blocks : 1) * wave.nBlockAlign;
}

}  // namespace

void SuggestShortSoundBuffers(IBaseFilter* soundSource) {
    capture::TPinList pins(soundSource);
    for (int i = 0; i < pins.Count(); ++i) {
        if (pins.Direction(i) != PINDIR_OUTPUT) continue;
        filterkit::ComPtr<IAMBufferNegotiation> negotiation;
        if (FAILED(pins.Items(i)->QueryInterface(IID_IAMBufferNegotiation,
                                                 reinterpret_cast<void**>(negotiation.GetAddressOf()))))
            continue;
        const auto format = capture::CurrentFormat(pins.Items(i));
        const long bytes = format ? TenthOfASecond(format->Get()) : 0;
        if (bytes == 0) continue;
        // Only the size is asked for; -1 leaves the count, alignment and prefix to the pin.
        ALLOCATOR_PROPERTIES wanted{-1, bytes, -1, -1};
        negotiation->SuggestAllocatorProperties(&wanted);
    }
}

HRESULT RenderSoundIntoRecording(ICaptureGraphBuilder2* builder, IBaseFilter* soundSource, IBaseFilter* multiplexer) {
    filterkit::ComPtr<IGraphBuilder> graph;
    HRESULT hr = builder->GetFiltergraph(&graph);
    if (FAILED(hr)) return hr;
    const auto filler = tolvi::media::MakeSilenceFiller();
    if (!filler) return E_OUTOFMEMORY;
    hr = graph->AddFilter(filler.Get(), L"Silence Filler");
    if (FAILED(hr)) return hr;
    SuggestShortSoundBuffers(soundSource);
    return builder->RenderStream(nullptr, nullptr, soundSource, filler.Get(), multiplexer);
}

}  // namespace pipeline
