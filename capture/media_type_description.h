#pragma once
// The one-line description of a media type shown as a format's caption:
//   "Major Type: <major> - Sub Type: <subtype> Format: <format and its details>"
// for example "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 640X480, 16 bits".
#include <windows.h>
#include <strmif.h>

#include <string>

namespace capture {

std::wstring MediaTypeDescription(const AM_MEDIA_TYPE& type);

// Names from the tables (media_type_names.cpp); null when the value is not in its table.
const wchar_t* MajorTypeName(const GUID& majortype);
const wchar_t* SubTypeName(const GUID& subtype);
const wchar_t* WaveFormatTagName(WORD tag);

}  // namespace capture
