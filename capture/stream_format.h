#pragma once
// The format a capture pin delivers now (IAMStreamConfig::GetFormat), and whether two media
// types describe the same picture.
#include <windows.h>
#include <strmif.h>

#include <optional>

#include "media_type.h"

namespace capture {

// The pin's current format; none when the pin has no IAMStreamConfig or GetFormat fails.
std::optional<TMediaType> CurrentFormat(IPin* pin);

// Same major type, subtype, width and height (the bitmap header of a VideoInfo or VideoInfo2
// format block). Types without a picture header are the same picture when their major type,
// subtype and format type match.
bool SamePicture(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

}  // namespace capture
