#include "recording_sound.h"

#include "filterkit/com_object.h"
#include "media/filters/silence_filler.h"

HRESULT RenderSoundIntoRecording(ICaptureGraphBuilder2* builder, IBaseFilter* soundSource, IBaseFilter* multiplexer) {
    filterkit::ComPtr<IGraphBuilder> graph;
    HRESULT hr = builder->GetFiltergraph(&graph);
    if (FAILED(hr)) return hr;
    const auto filler = tolvi::media::MakeSilenceFiller();
    if (!filler) return E_OUTOFMEMORY;
    hr = graph->AddFilter(filler.Get(), L"Silence Filler");
    if (FAILED(hr)) return hr;
    return builder->RenderStream(nullptr, nullptr, soundSource, filler.Get(), multiplexer);
}
