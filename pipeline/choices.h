#pragma once
// What the pipeline's Start is given, as plain values, and what it reports back.
#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <optional>
#include <string>

#include "capture/enum_media_type.h"
#include "media/picture/orientation.h"

namespace pipeline {

// A device's format as Start sets it: entry Index of the list of the device's formats. The entry
// is read when it is set, so an index outside the list fails that step (a Start that fails
// half-way), as a list's index does.
struct FormatChoice {
    capture::TEnumMediaType* List = nullptr;
    int Index = 0;
};

// How the recorded picture is stored: as the camera gives it, through the program's MJPEG
// compressor, or through a video compressor installed on the system. A picture that comes
// compressed from the camera is recorded as it comes, whatever the choice, except in an MP4
// file (H.264 and AAC through the system's encoders), for which it is decoded first.
struct Compression {
    enum class Kind { None, Mjpeg, Installed, Mp4 };
    Kind Choice = Kind::None;
    std::wstring Name;         // an installed compressor's friendly name: what its refusal names
    std::wstring DisplayName;  // its moniker's display name: how Start binds it
};

struct StartChoices {
    // Set on the camera's first output pin before anything connects; none: the camera keeps its
    // format. It is also the picture the compressor is asked to take.
    std::optional<FormatChoice> PictureFormat;
    // Set on every output pin of the sound device; none: the pins keep their own.
    std::optional<FormatChoice> SoundFormat;
    // The sound device's input line switched on, counted among its input pins in the filter's
    // order; -1: none is touched.
    int InputLine = -1;
    Compression RecordedPicture;
    // How the camera's picture is turned and flipped to correct how the camera is mounted: the
    // preview, the recorded picture and the frame offered all come out so.
    tolvi::media::Orientation Orientation;
};

// What a Start that returns has done: the graph runs.
struct Started {
    // The file being recorded; empty: a preview.
    std::wstring RecordingFile;
    // The compressor refused the picture format: the recording was left out (no file is made, the
    // file asked for is forgotten) and the preview runs; the text says why.
    std::optional<std::wstring> CompressorRefused;
    // The mirror filter stands in the preview stream, so a still frame can be taken from it.
    bool FrameOffered = false;
    // The camera's picture could not be turned as asked and goes on as it comes; the text says why.
    std::optional<std::wstring> OrientationRefused;
};

// What a Stop or a release has ended.
struct Ended {
    // The recording finished by it; empty when none was running.
    std::wstring FinishedFile;
    // Frames the program's compressor dropped in that recording (it could not keep up).
    std::uint64_t FramesDropped = 0;
    // What the recording's ending could not bring into the file (a stream that did not reach
    // the multiplexer in time, frames thrown away at the stop), as the text to show; none when
    // every frame given before the stop is in the file.
    std::optional<std::wstring> Shortfall;
};

}  // namespace pipeline
