// Builders for the common uncompressed media types: video with a VIDEOINFOHEADER (RGB24,
// RGB32, YUY2, ...) and PCM audio with a WAVEFORMATEX.
#pragma once

#include <array>

#include "filterkit/media_type.h"

namespace filterkit {

// Red, green and blue masks of an RGB565 pixel.
inline constexpr std::array<DWORD, 3> kRgb565Masks{0xF800, 0x07E0, 0x001F};

// Bytes per row of an uncompressed picture: RGB rows are padded to 4 bytes; packed YUV rows
// (YUY2) are width * 2.
LONG ImageStride(LONG width, WORD bitCount);
// Video type with a VIDEOINFOHEADER. subtype: MEDIASUBTYPE_RGB24, _RGB32, _RGB555 (bottom-up
// DIB, BI_RGB), _RGB565 (BI_BITFIELDS, the masks kRgb565Masks after the header) or a packed
// YUV FOURCC such as MEDIASUBTYPE_YUY2 (top-down, biCompression = FOURCC).
MediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, REFERENCE_TIME frameInterval);
// A compressed video type (MJPG and other FOURCC subtypes) with a VIDEOINFOHEADER: samples of
// varying size, each a key frame; biSizeImage is the largest a frame may take, that of an
// uncompressed picture of bitCount bits per pixel.
MediaType MakeCompressedVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                                  REFERENCE_TIME frameInterval);
// PCM audio type with a WAVEFORMATEX.
MediaType MakePcmAudioType(DWORD samplesPerSec, WORD bitsPerSample, WORD channels);

}  // namespace filterkit
