#pragma once
// The picture's branch of a recording: the camera's capture stream into the multiplexer, as it
// comes or through the chosen compressor.
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>

#include "choices.h"
#include "filterkit/com_object.h"
#include "media/filters/mjpeg_compressor.h"
#include "oriented_streams.h"

namespace pipeline {

struct RecordedPictureBranch {
    // The program's compressor, while it stands in the branch (it counts the frames it drops).
    filterkit::ComPtr<tolvi::media::MjpegCompressor> Mjpeg;
    // The compressor refused the picture: the branch is not built, the text says why.
    std::optional<std::wstring> Refused;
};

// Builds the branch into graph (whose builder is builder) from the camera's capture stream (its
// head, turned or not) to multiplexer. A stream that cannot be built as it
// comes raises "Cannot record to <file>: <reason>"; a compressor that cannot be made, added or
// connected is a refusal, and leaves nothing of it in the graph.
RecordedPictureBranch RenderRecordedPicture(IGraphBuilder* graph, ICaptureGraphBuilder2* builder,
                                            const StreamStart& camera, IBaseFilter* multiplexer,
                                            const Compression& compression, const std::wstring& file);

// True when the camera's format is compressed already (MJPG and other codings): it is
// recorded as it comes, never compressed twice.
bool ComesCompressed(const AM_MEDIA_TYPE& format);

// The format as an error names it: "RGB24 640X480" (the subtype's name and the picture's size).
std::wstring ShortFormatText(const AM_MEDIA_TYPE& format);

}  // namespace pipeline
