// Registry helpers for filter DLLs: the COM class entry of an in-process server and the
// filter's registration through IFilterMapper2, plus GUID text.
#pragma once

#include <string>

#include "filterkit/com_object.h"

namespace filterkit {

std::wstring GuidToString(REFGUID guid);  // "{xxxxxxxx-...}"

// An open registry key, closed with its owner.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* Put() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// HKEY_CLASSES_ROOT\CLSID\{clsid}: default value name, InprocServer32 = dllPath with
// ThreadingModel (Both unless given).
HRESULT RegisterInprocServer(REFCLSID clsid, const std::wstring& name, const std::wstring& dllPath,
                             const std::wstring& threadingModel = L"Both");
// Removes HKEY_CLASSES_ROOT\CLSID\{clsid} and everything under it.
HRESULT UnregisterInprocServer(REFCLSID clsid);

// The InprocServer32 path registered for clsid, or empty.
std::wstring RegisteredServerPath(REFCLSID clsid);

// Registers a filter with the filter mapper (in CLSID_LegacyAmFilterCategory when category
// is null). filter may be null for a filter without pin data.
HRESULT RegisterFilter(REFCLSID clsid, const std::wstring& name, DWORD merit, const CLSID* category,
                       const std::wstring* instance, const REGFILTER2* filter = nullptr, IMoniker** moniker = nullptr);
HRESULT UnregisterFilter(REFCLSID clsid, const CLSID* category, const std::wstring* instance);

}  // namespace filterkit
