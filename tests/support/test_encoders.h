#pragma once
// The test encoders of tolvi-encoders.dll (beside the test program) registered or unregistered
// from the test itself: DllRegisterServer or DllUnregisterServer.
#include <windows.h>

#include <string>

namespace tolvi::test {

inline HRESULT RegisterTestEncoders(bool doRegister) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring dll = module;
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"tolvi-encoders.dll";
    HMODULE library = LoadLibraryW(dll.c_str());
    if (!library) return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    const HRESULT hr = entry ? entry() : E_NOINTERFACE;
    FreeLibrary(library);
    return hr;
}

}  // namespace tolvi::test
