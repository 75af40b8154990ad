#include "filterkit/formats.h"

#include <amvideo.h>
#include <mmreg.h>
#include <uuids.h>

namespace filterkit {

LONG ImageStride(LONG width, WORD bitCount) { return ((width * bitCount + 31) / 32) * 4; }

MediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, REFERENCE_TIME frameInterval) {
    MediaType mt;
    auto& t = mt.get();
    t.majortype = MEDIATYPE_Video;
    t.subtype = subtype;
    t.formattype = FORMAT_VideoInfo;
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormat(sizeof(VIDEOINFOHEADER)));
    if (!vih) return MediaType();
    const bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB565 ||
                     subtype == MEDIASUBTYPE_RGB555;
    auto& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = bitCount;
    bih.biCompression = rgb ? BI_RGB : subtype.Data1;  // a FOURCC subtype keeps it in Data1
    bih.biSizeImage = static_cast<DWORD>(ImageStride(width, bitCount) * height);
    vih->AvgTimePerFrame = frameInterval;
    if (frameInterval > 0)
        vih->dwBitRate = static_cast<DWORD>(static_cast<long long>(bih.biSizeImage) * 8 * 10000000 / frameInterval);
    t.lSampleSize = bih.biSizeImage;
    return mt;
}

MediaType MakePcmAudioType(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
    MediaType mt;
    auto& t = mt.get();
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
