// What an AVI stream is made of, read from the media type an input pin was connected with.
#pragma once
#include "media/avi/recording.h"

#include <dshow.h>

#include <optional>

namespace tolvi::standins {

// Video with FORMAT_VideoInfo or sound with FORMAT_WaveFormatEx; nothing for other types.
std::optional<avi::RecordingStream> StreamFromMediaType(const AM_MEDIA_TYPE& mt);

}  // namespace tolvi::standins
