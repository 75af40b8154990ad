#pragma once
// Moments of a process's start written where a benchmark can read them: one line
// "<moment> <seconds>" appended for each to the file named by the environment variable
// TOLVI_TIMELINE, the seconds read from the performance counter, which every process of the
// machine shares. Without the variable nothing is written; the variable is read once per
// module, at its first mark. Header-only, beside the filter plumbing that both the program and
// the virtual camera's DLL sit on, so that both can mark.
#include <windows.h>

#include <cstdio>
#include <string>

namespace timeline {

// The file the moments go to, empty when the variable is not set.
inline const std::wstring& FileName() {
    static const std::wstring name = [] {
        wchar_t buffer[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(L"TOLVI_TIMELINE", buffer, MAX_PATH);
        return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
    }();
    return name;
}

inline double CounterSeconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Appends "moment seconds" to the file; each line in one write, so that the marks of several
// threads and processes do not mix.
inline void Mark(const char* moment) {
    const std::wstring& name = FileName();
    if (name.empty()) return;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%s %.6f\n", moment, CounterSeconds());
    if (length <= 0 || length >= static_cast<int>(sizeof line)) return;
    const HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

}  // namespace timeline
