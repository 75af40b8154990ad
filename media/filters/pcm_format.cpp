#include "pcm_format.h"

#include <cstring>

namespace tolvi::media {

const WAVEFORMATEX* PcmFormat(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat ||
        mt.cbFormat < sizeof(PCMWAVEFORMAT))
        return nullptr;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->nBlockAlign == 0 || wfx->nAvgBytesPerSec == 0 ||
        (wfx->wBitsPerSample != 8 && wfx->wBitsPerSample != 16))
        return nullptr;
    return wfx;
}

bool SamePcmFormat(const AM_MEDIA_TYPE& mt, const AM_MEDIA_TYPE& connected) {
    return PcmFormat(mt) && connected.cbFormat >= sizeof(PCMWAVEFORMAT) &&
           std::memcmp(mt.pbFormat, connected.pbFormat, sizeof(PCMWAVEFORMAT)) == 0;
}

}  // namespace tolvi::media
