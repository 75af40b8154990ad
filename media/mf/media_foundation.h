// Media Foundation, loaded when first asked for: Windows editions without it (the N and KN
// editions without their media pack) still run the program, which then offers no MP4
// recording. Only the few functions the encoders and their registration need.
#pragma once
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>

namespace tolvi::mf {

struct MediaFoundation {
    decltype(&::MFStartup) Startup = nullptr;
    decltype(&::MFShutdown) Shutdown = nullptr;
    decltype(&::MFTEnumEx) TransformEnum = nullptr;
    decltype(&::MFTRegister) TransformRegister = nullptr;
    decltype(&::MFTUnregister) TransformUnregister = nullptr;
    decltype(&::MFCreateMediaType) CreateMediaType = nullptr;
    decltype(&::MFCreateSample) CreateSample = nullptr;
    decltype(&::MFCreateMemoryBuffer) CreateMemoryBuffer = nullptr;
    decltype(&::MFCreateAttributes) CreateAttributes = nullptr;
    decltype(&::MFCreateEventQueue) CreateEventQueue = nullptr;
};

// The functions of mfplat.dll, or null where the system has no Media Foundation (the DLL or
// one of the functions missing). Loaded once; the DLL stays loaded for the process.
const MediaFoundation* LoadMediaFoundation();

// Media Foundation started for the object's lifetime (MFStartup and MFShutdown are counted
// by the platform, so sessions may overlap).
class Session {
public:
    explicit Session(const MediaFoundation& mf);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    HRESULT Result() const { return result_; }

private:
    const MediaFoundation& mf_;
    HRESULT result_;
};

}  // namespace tolvi::mf
