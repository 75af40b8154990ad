#pragma once
// A recording stored as MP4 (H.264 and AAC): the picture and the sound end in the program's
// MP4 recorder, which writes the file itself, in place of the AVI multiplexer and its file
// writer. A camera's MJPG is decoded on the way (the graph finds the system's decoder).
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>

#include "filterkit/com_object.h"
#include "media/filters/mp4_recorder.h"
#include "oriented_streams.h"

namespace pipeline {

// True when this system has an H.264 encoder the recording can use (Media Foundation and an
// encoder transform that takes NV12 pictures): the choice is offered only then.
bool CanRecordMp4();

// The recorder for `file`, added to the graph; raises "Cannot record to <file>: <reason>" when
// it cannot be made or added.
filterkit::ComPtr<tolvi::media::Mp4Recorder> AddMp4Recorder(IGraphBuilder* graph, const std::wstring& file);

// The camera's capture stream (its head: the camera itself, or the filter that turns its
// picture) into the recorder; its format is the picture the stream carries (null when it is
// not known). No encoder that takes the picture is a refusal (the text says
// why; nothing is connected); a stream that cannot be connected raises as above.
std::optional<std::wstring> RenderMp4Picture(ICaptureGraphBuilder2* builder, const StreamStart& camera,
                                             tolvi::media::Mp4Recorder& recorder, const std::wstring& file);

}  // namespace pipeline
