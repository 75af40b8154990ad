#pragma once
// The PCM sound the program's sound filters take: 8 or 16 bits with a WAVEFORMATEX that gives
// a block and a byte rate.
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

namespace tolvi::media {

// The format of such a type; null for any other.
const WAVEFORMATEX* PcmFormat(const AM_MEDIA_TYPE& mt);
// mt is such a type with the very format of connected (the output of a filter that passes the
// input's type through).
bool SamePcmFormat(const AM_MEDIA_TYPE& mt, const AM_MEDIA_TYPE& connected);

}  // namespace tolvi::media
