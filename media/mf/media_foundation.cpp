#include "media_foundation.h"

namespace tolvi::mf {

namespace {

template <class Function>
bool Resolve(HMODULE dll, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    return function != nullptr;
}

MediaFoundation Load(bool& available) {
    MediaFoundation mf;
    // System32 only: a DLL of that name beside the program is never taken for the system's.
    HMODULE dll = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll && GetLastError() == ERROR_INVALID_PARAMETER) dll = LoadLibraryW(L"mfplat.dll");  // no KB2533623
    available = dll && Resolve(dll, "MFStartup", mf.Startup) && Resolve(dll, "MFShutdown", mf.Shutdown) &&
                Resolve(dll, "MFTEnumEx", mf.TransformEnum) && Resolve(dll, "MFTRegister", mf.TransformRegister) &&
                Resolve(dll, "MFTUnregister", mf.TransformUnregister) &&
                Resolve(dll, "MFCreateMediaType", mf.CreateMediaType) &&
                Resolve(dll, "MFCreateSample", mf.CreateSample) &&
                Resolve(dll, "MFCreateMemoryBuffer", mf.CreateMemoryBuffer) &&
                Resolve(dll, "MFCreateAttributes", mf.CreateAttributes) &&
                Resolve(dll, "MFCreateEventQueue", mf.CreateEventQueue);
    return mf;
}

}  // namespace

const MediaFoundation* LoadMediaFoundation() {
    static bool available = false;
    static const MediaFoundation mf = Load(available);
    return available ? &mf : nullptr;
}

Session::Session(const MediaFoundation& mf) : mf_(mf), result_(mf.Startup(MF_VERSION, MFSTARTUP_LITE)) {}

Session::~Session() {
    if (SUCCEEDED(result_)) mf_.Shutdown();
}

}  // namespace tolvi::mf
