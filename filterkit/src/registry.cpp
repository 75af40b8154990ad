#include "filterkit/registry.h"

#include <uuids.h>

namespace filterkit {

std::wstring GuidToString(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

namespace {

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

HRESULT RegisterInprocServer(REFCLSID clsid, const std::wstring& name, const std::wstring& dllPath,
                             const std::wstring& threadingModel) {
    const std::wstring path = L"CLSID\\" + GuidToString(clsid);
    RegistryKey key;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    status = SetString(key.Get(), nullptr, name);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    RegistryKey server;
    status = RegCreateKeyExW(key.Get(), L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, server.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    status = SetString(server.Get(), nullptr, dllPath);
    if (status == ERROR_SUCCESS) status = SetString(server.Get(), L"ThreadingModel", threadingModel);
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
    const std::wstring path = L"CLSID\\" + GuidToString(clsid);
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND) return S_FALSE;
    return HRESULT_FROM_WIN32(status);
}

std::wstring RegisteredServerPath(REFCLSID clsid) {
    const std::wstring path = L"CLSID\\" + GuidToString(clsid) + L"\\InprocServer32";
    wchar_t value[MAX_PATH * 2] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    // RRF_RT_REG_SZ also takes a REG_EXPAND_SZ value, expanded.
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return {};
    return value;
}

HRESULT RegisterFilter(REFCLSID clsid, const std::wstring& name, DWORD merit, const CLSID* category,
                       const std::wstring* instance, const REGFILTER2* filter, IMoniker** moniker) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(mapper.GetAddressOf()));
    if (FAILED(hr)) return hr;
    REGFILTER2 empty{};
    empty.dwVersion = 1;
    empty.dwMerit = merit;
    const REGFILTER2& data = filter ? *filter : empty;
    if (moniker) *moniker = nullptr;
    return mapper->RegisterFilter(clsid, name.c_str(), moniker, category, instance ? instance->c_str() : nullptr,
                                  &data);
}

HRESULT UnregisterFilter(REFCLSID clsid, const CLSID* category, const std::wstring* instance) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(mapper.GetAddressOf()));
    if (FAILED(hr)) return hr;
    return mapper->UnregisterFilter(category, instance ? instance->c_str() : nullptr, clsid);
}

}  // namespace filterkit
