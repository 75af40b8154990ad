// A video compressor as a user installs one: registered in the system's Video Compressors
// category, taking RGB24 pictures only and giving 8-bit grey ('Y800', which ffmpeg decodes and
// which tells it apart from MJPG), one picture per sample, each a key frame. It lets a program's
// listing, pick and refusal of installed compressors be tried on a machine without any.
#pragma once

#include <windows.h>
#include <dshow.h>

namespace tolvi::devices {

HRESULT CreateGreyCompressor(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace tolvi::devices
