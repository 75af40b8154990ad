#pragma once
// Where a stand-ins test program leaves its AVI files: a folder under the temporary folder.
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
