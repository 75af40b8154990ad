#include "registration.h"

#include "filterkit/module.h"
#include "filterkit/registry.h"

#include <dshow.h>
#include <uuids.h>

#include <string>

namespace tolvi::standins {
namespace {

// The classes this DLL stands in for, and the DLL that serves them in a fresh prefix.
const CLSID* const kClasses[] = {&CLSID_AviDest, &CLSID_FileWriter};
constexpr wchar_t kWineServer[] = L"qcap.dll";
constexpr wchar_t kThreadingModel[] = L"Both";

std::wstring ServerKey(REFCLSID clsid) {
    return L"Software\\Classes\\CLSID\\" + filterkit::GuidToString(clsid) + L"\\InprocServer32";
}

std::wstring WineServerPath() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\" + kWineServer;
}

// Sets InprocServer32 (default value and ThreadingModel) of one class in the 64-bit view
// of HKEY_LOCAL_MACHINE\Software\Classes, where the prefix keeps its classes.
HRESULT SetServer(REFCLSID clsid, const std::wstring& path) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, ServerKey(clsid).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            DWORD((path.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kThreadingModel),
                                DWORD(sizeof kThreadingModel));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(status);
}

// The MJPEG Decompressor, which a fresh prefix lacks: its class and its filter data as
// Windows registers them (normal merit, MJPG in, RGB out), so intelligent connect finds it.
constexpr wchar_t kDecompressorName[] = L"MJPEG Decompressor";

HRESULT RegisterDecompressor(const std::wstring& path) {
    HRESULT hr = filterkit::RegisterInprocServer(CLSID_MjpegDec, kDecompressorName, path, kThreadingModel);
    if (FAILED(hr)) return hr;
    const REGPINTYPES inputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MJPG}};
    const REGPINTYPES outputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                       {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
    REGFILTERPINS2 pins[2] = {};
    pins[0].nMediaTypes = 1;
    pins[0].lpMediaType = inputTypes;
    pins[0].cInstances = 1;
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    pins[1].nMediaTypes = 2;
    pins[1].lpMediaType = outputTypes;
    pins[1].cInstances = 1;
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_NORMAL;
    filter.cPins2 = 2;
    filter.rgPins2 = pins;
    return filterkit::RegisterFilter(CLSID_MjpegDec, kDecompressorName, MERIT_NORMAL, nullptr, nullptr, &filter);
}

HRESULT UnregisterDecompressor() {
    const HRESULT hr = filterkit::UnregisterFilter(CLSID_MjpegDec, nullptr, nullptr);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
    return filterkit::UnregisterInprocServer(CLSID_MjpegDec);
}

}  // namespace

HRESULT RegisterStandIns() {
    if (!filterkit::RunningUnderWine()) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const std::wstring path = filterkit::ThisModulePath();
    for (const CLSID* clsid : kClasses) {
        const HRESULT hr = SetServer(*clsid, path);
        if (FAILED(hr)) return hr;
    }
    return RegisterDecompressor(path);
}

HRESULT UnregisterStandIns() {
    if (!filterkit::RunningUnderWine()) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const std::wstring path = WineServerPath();
    for (const CLSID* clsid : kClasses) {
        const HRESULT hr = SetServer(*clsid, path);
        if (FAILED(hr)) return hr;
    }
    return UnregisterDecompressor();
}

}  // namespace tolvi::standins
