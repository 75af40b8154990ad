#include "filterkit/position_seeking.h"

namespace filterkit {

HRESULT PositionSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    *capabilities = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT PositionSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    const DWORD asked = *capabilities;
    *capabilities &= AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
    return *capabilities == asked ? S_OK : (*capabilities != 0 ? S_FALSE : E_FAIL);
}

HRESULT PositionSeeking::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT PositionSeeking::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

HRESULT PositionSeeking::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT PositionSeeking::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT PositionSeeking::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT PositionSeeking::GetDuration(LONGLONG* duration) { return GetCurrentPosition(duration); }

HRESULT PositionSeeking::GetStopPosition(LONGLONG* stop) { return GetCurrentPosition(stop); }

HRESULT PositionSeeking::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    *current = SeekingPosition();
    return S_OK;
}

HRESULT PositionSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                           const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    const bool media_target = !targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool media_source = !sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!media_target || !media_source) return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT PositionSeeking::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) { return E_NOTIMPL; }

HRESULT PositionSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) GetCurrentPosition(current);
    if (stop) GetCurrentPosition(stop);
    return S_OK;
}

HRESULT PositionSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) *earliest = 0;
    if (latest) GetCurrentPosition(latest);
    return S_OK;
}

HRESULT PositionSeeking::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT PositionSeeking::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT PositionSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

}  // namespace filterkit
