#pragma once
// Where a test program leaves the AVI files it writes: a folder of the given name under the
// temporary folder.
#include <windows.h>

#include <cwchar>
#include <string>

inline std::wstring AviOutputFolder(const wchar_t* name) {
    wchar_t buffer[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buffer);
    wcscat_s(buffer, name);
    CreateDirectoryW(buffer, nullptr);
    return buffer;
}
