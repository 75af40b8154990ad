#pragma once
// Where a stand-ins test program leaves its AVI files and their expectations for check_avi.py:
// TOLVI_AVI_OUT when run_with_ffprobe.sh sets it, else a folder under the temporary folder.
#include <windows.h>

#include <cwchar>
#include <string>

inline std::wstring AviOutputFolder(const wchar_t* fallbackName) {
    wchar_t buffer[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TOLVI_AVI_OUT", buffer, MAX_PATH) == 0) {
        GetTempPathW(MAX_PATH, buffer);
        wcscat_s(buffer, fallbackName);
    }
    CreateDirectoryW(buffer, nullptr);
    return buffer;
}
