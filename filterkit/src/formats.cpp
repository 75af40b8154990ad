#include "filterkit/formats.h"

#include <amvideo.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace filterkit {

LONG ImageStride(LONG width, WORD bitCount) { return ((width * bitCount + 31) / 32) * 4; }

MediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, REFERENCE_TIME frameInterval) {
    MediaType mt;
    auto& t = mt.Get();
    t.majortype = MEDIATYPE_Video;
    t.subtype = subtype;
    t.formattype = FORMAT_VideoInfo;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    // RGB565 is described by its colour masks (BI_BITFIELDS), which follow the header as in
    // VIDEOINFO; a 16-bit BI_RGB picture is RGB555.
    const bool rgb565 = subtype == MEDIASUBTYPE_RGB565;
    const ULONG size = sizeof(VIDEOINFOHEADER) + (rgb565 ? kRgb565Masks.size() * sizeof(DWORD) : 0);
    BYTE* block = mt.AllocFormat(size);
    if (!block) return MediaType();
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    if (rgb565) std::memcpy(block + sizeof(VIDEOINFOHEADER), kRgb565Masks.data(), kRgb565Masks.size() * sizeof(DWORD));
    const bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB555;
    auto& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = bitCount;
    bih.biCompression = rgb565 ? BI_BITFIELDS : rgb ? BI_RGB : subtype.Data1;  // a FOURCC subtype keeps it in Data1
    // In 64 bits: a size no frame can have (a test's) is given as the largest a DWORD holds.
    const long long image = static_cast<long long>(ImageStride(width, bitCount)) * std::llabs(height);
    bih.biSizeImage = static_cast<DWORD>(std::min<long long>(image, 0xFFFFFFFF));
    vih->AvgTimePerFrame = frameInterval;
    if (frameInterval > 0)
        vih->dwBitRate = static_cast<DWORD>(static_cast<long long>(bih.biSizeImage) * 8 * 10000000 / frameInterval);
    t.lSampleSize = bih.biSizeImage;
    return mt;
}

MediaType MakeCompressedVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                                  REFERENCE_TIME frameInterval) {
    MediaType mt = MakeVideoType(subtype, width, height, bitCount, frameInterval);
    if (mt.IsEmpty()) return mt;
    mt->bFixedSizeSamples = FALSE;
    mt->bTemporalCompression = FALSE;
    mt->lSampleSize = 0;
    return mt;
}

MediaType MakePcmAudioType(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
    MediaType mt;
    auto& t = mt.Get();
    t.majortype = MEDIATYPE_Audio;
    t.subtype = MEDIASUBTYPE_PCM;
    t.formattype = FORMAT_WaveFormatEx;
    t.bFixedSizeSamples = TRUE;
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormat(sizeof(WAVEFORMATEX)));
    if (!wfx) return MediaType();
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = channels;
    wfx->nSamplesPerSec = samplesPerSec;
    wfx->wBitsPerSample = bitsPerSample;
    wfx->nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wfx->nAvgBytesPerSec = samplesPerSec * wfx->nBlockAlign;
    wfx->cbSize = 0;
    t.lSampleSize = wfx->nBlockAlign;
    return mt;
}

}  // namespace filterkit
