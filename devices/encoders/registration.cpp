#include <mferror.h>

#include <vector>

#include "encoder_doubles.h"
#include "filterkit/registry.h"
#include "media/mf/media_foundation.h"

namespace tolvi::devices {

namespace {

struct Double {
    const CLSID* Clsid;
    const wchar_t* Name;
    GUID Category;
    MFT_REGISTER_TYPE_INFO Input;
    MFT_REGISTER_TYPE_INFO Output;
};

std::vector<Double> Doubles() {
    return {{&CLSID_TolviH264EncoderDouble,
             L"Tolvi test H.264 encoder",
             MFT_CATEGORY_VIDEO_ENCODER,
             {MFMediaType_Video, MFVideoFormat_NV12},
             {MFMediaType_Video, MFVideoFormat_H264}},
            {&CLSID_TolviAacEncoderDouble,
             L"Tolvi test AAC encoder",
             MFT_CATEGORY_AUDIO_ENCODER,
             {MFMediaType_Audio, MFAudioFormat_PCM},
             {MFMediaType_Audio, MFAudioFormat_AAC}}};
}

}  // namespace

HRESULT RegisterEncoderDoubles(const wchar_t* dllPath) {
    const mf::MediaFoundation* mf = mf::LoadMediaFoundation();
    if (!mf) return E_NOTIMPL;
    for (Double& entry : Doubles()) {
        HRESULT hr = filterkit::RegisterInprocServer(*entry.Clsid, entry.Name, dllPath);
        if (FAILED(hr)) return hr;
        std::wstring name = entry.Name;
        hr = mf->TransformRegister(*entry.Clsid, entry.Category, name.data(), 0, 1, &entry.Input, 1, &entry.Output,
                                   nullptr);
        if (FAILED(hr)) return hr;
    }
    return filterkit::RegisterInprocServer(CLSID_TolviAsyncH264EncoderDouble,
                                           L"Tolvi test H.264 encoder (asynchronous)", dllPath);
}

HRESULT UnregisterEncoderDoubles() {
    const mf::MediaFoundation* mf = mf::LoadMediaFoundation();
    HRESULT result = S_OK;
    for (const Double& entry : Doubles()) {
        // What is already gone is no failure: unregistering twice leaves the same.
        if (mf) {
            const HRESULT hr = mf->TransformUnregister(*entry.Clsid);
            if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && SUCCEEDED(result)) result = hr;
        }
        const HRESULT hr = filterkit::UnregisterInprocServer(*entry.Clsid);
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && SUCCEEDED(result)) result = hr;
    }
    const HRESULT hr = filterkit::UnregisterInprocServer(CLSID_TolviAsyncH264EncoderDouble);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && SUCCEEDED(result)) result = hr;
    return result;
}

}  // namespace tolvi::devices
