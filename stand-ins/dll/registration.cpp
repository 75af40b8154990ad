#include "registration.h"

#include "filterkit/module.h"
#include "filterkit/registry.h"

#include <dshow.h>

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

}  // namespace

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HRESULT RegisterStandIns() {
    if (!RunningUnderWine()) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const std::wstring path = filterkit::ThisModulePath();
    for (const CLSID* clsid : kClasses) {
        const HRESULT hr = SetServer(*clsid, path);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT UnregisterStandIns() {
    if (!RunningUnderWine()) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const std::wstring path = WineServerPath();
    for (const CLSID* clsid : kClasses) {
        const HRESULT hr = SetServer(*clsid, path);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace tolvi::standins
