// The test encoders of tolvi-encoders.dll: Media Foundation transforms for a Wine prefix,
// where Wine offers no H.264 encoder. Registered only there (tolvi-devices register-encoders);
// the DLL is no part of a release.
//   H.264: NV12 to H.264 of I_PCM macroblocks (every picture an IDR picture, nothing lost),
//          output type before input type, one picture held back until the next comes or a
//          drain, a stream change announced once before the first output (the type then
//          carries the sequence header), the caller's own output samples.
//   AAC:   16-bit PCM (44.1 or 48 kHz, one or two channels) to AAC-LC frames of silence of
//          the right number and length (the sound itself is not kept), input type before
//          output type, the decoder configuration in the output type's MF_MT_USER_DATA, its
//          own output samples.
//   The asynchronous H.264 one: the H.264 one behind the asynchronous model (locked until
//          MF_TRANSFORM_ASYNC_UNLOCK, input and output only when its events ask for them, the
//          drain ending in METransformDrainComplete). A COM class only, not listed with
//          Media Foundation: tests make it themselves.
#pragma once
#include <windows.h>

namespace tolvi::devices {

extern const CLSID CLSID_TolviH264EncoderDouble;
extern const CLSID CLSID_TolviAacEncoderDouble;
extern const CLSID CLSID_TolviAsyncH264EncoderDouble;

HRESULT CreateH264EncoderDouble(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateAacEncoderDouble(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateAsyncH264EncoderDouble(IUnknown* outer, REFIID riid, void** ppv);

// Registers the three as COM classes of `dllPath`, the synchronous two with MFTRegister in
// their categories; unregisters them again.
HRESULT RegisterEncoderDoubles(const wchar_t* dllPath);
HRESULT UnregisterEncoderDoubles();

}  // namespace tolvi::devices
