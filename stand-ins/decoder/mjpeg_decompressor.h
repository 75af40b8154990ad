// The MJPEG Decompressor as Windows' quartz.dll has it (CLSID_MjpegDec), for Wine prefixes,
// which have none: MJPG in, RGB24 or RGB32 out (bottom-up, at the JPEG's size), each frame
// decoded through the imaging component on the thread that delivers it, with its times. A frame
// whose header declares another size than the connected type's, or that does not decode, is
// left out and counted (IAMDroppedFrames on the filter), and the stream goes on. It is
// registered with normal merit, so the graph's intelligent connect (and the capture graph
// builder) puts it between a camera's MJPG pin and a renderer or any filter that takes RGB.
#pragma once

#include <windows.h>
#include <dshow.h>

namespace tolvi::standins {

HRESULT CreateMjpegDecompressor(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace tolvi::standins
