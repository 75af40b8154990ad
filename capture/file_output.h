#pragma once
// The file output of a capture graph: what ICaptureGraphBuilder2::SetOutputFileName builds.
// Where the builder does not implement it (Wine answers E_NOTIMPL), the same is built here
// for AVI: an AVI multiplexer and a file writer for the path, the multiplexer's output
// connected to the writer, both in the builder's graph.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

namespace capture {

using Microsoft::WRL::ComPtr;

enum class FileMode {
    Default,    // the file writer's own default
    Overwrite,  // AM_FILE_OVERWRITE: an existing file is overwritten in place
};

struct FileOutput {
    ComPtr<IBaseFilter> Multiplexer;  // the end point for the streams to record
    ComPtr<IFileSinkFilter> Sink;     // the file writer's sink
};

// Returns the builder's result, or the result of building the output here; when neither
// gives an output, output is empty and nothing is left in the graph. A mode that cannot be
// set is returned as the result, with the output kept.
HRESULT SetOutputFileName(ICaptureGraphBuilder2* builder, const GUID& type, const wchar_t* file_name,
                          FileOutput& output, FileMode mode = FileMode::Default);

}  // namespace capture
