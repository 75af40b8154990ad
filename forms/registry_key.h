#pragma once
// Read-only access to one registry key, closed when the object goes.
#include <windows.h>

#include <string>

namespace forms {

class RegistryKey {
public:
    // Opens root\path with the access asked for, never creating it; Opened() tells whether it
    // exists and could be opened.
    RegistryKey(HKEY root, const std::wstring& path, REGSAM access = KEY_QUERY_VALUE);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Opened() const { return key_ != nullptr; }

    // A value as text, the default value for an empty name. A missing or zero-length value
    // gives the empty text; a string gives its data up to the first NUL, an expandable string
    // with its environment references expanded. A value of another type raises an error.
    std::wstring ReadString(const std::wstring& name) const;

private:
    HKEY key_ = nullptr;
};

}  // namespace forms
