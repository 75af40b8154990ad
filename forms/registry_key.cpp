#include "registry_key.h"

#include <vector>

#include "error.h"

namespace forms {

RegistryKey::RegistryKey(HKEY root, const std::wstring& path, REGSAM access) {
    if (RegOpenKeyExW(root, path.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
}

RegistryKey::~RegistryKey() {
    if (key_) RegCloseKey(key_);
}

std::wstring RegistryKey::ReadString(const std::wstring& name) const {
    if (!key_) return {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
    // One wide character more than the data, so that a value stored without its NUL ends too.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Error(L"Invalid data type for '" + name + L"'");
    std::wstring text(data.data());  // up to the first NUL
    if (type == REG_SZ || text.empty()) return text;

    const DWORD expandedLength = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (expandedLength == 0) return text;
    std::vector<wchar_t> expanded(expandedLength, L'\0');
    if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), expandedLength) == 0) return text;
    return expanded.data();
}

}  // namespace forms
