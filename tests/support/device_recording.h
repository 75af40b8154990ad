// A recording from the first virtual camera and microphone as the program builds one: the
// capture graph builder's file output (built by hand where the builder answers
// SetOutputFileName with E_NOTIMPL, as Wine's does: the multiplexer in the graph writing through
// the file writer), and both capture streams rendered into the AVI multiplexer.
#pragma once

#include "com_helpers.h"

#include <dshow.h>

#include <string>

namespace tolvi::test {

struct DeviceRecording {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> capture;
    ComPtr<IBaseFilter> camera;
    ComPtr<IBaseFilter> microphone;
    ComPtr<IBaseFilter> mux;
    // When set before Build: a filter the picture goes through on its way to the multiplexer
    // (a compressor), added to the graph by Build.
    ComPtr<IBaseFilter> video_between;
    // The formats connected to the multiplexer's inputs once built.
    VIDEOINFOHEADER video{};
    WAVEFORMATEX sound{};

    // Builds the graph, not yet running, for the file at path. S_OK, or the failure with the
    // step that failed in `failed`.
    HRESULT Build(const std::wstring& path, std::string& failed);
    // The graph's IMediaControl.
    ComPtr<IMediaControl> Control() const;
};

}  // namespace tolvi::test
