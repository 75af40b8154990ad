#pragma once
// How much longer than on a quiet machine a test may wait for a condition: the factor in the
// environment variable TOLVI_TIME_FACTOR (scripts/test.sh sets it from the machine's load), at
// least 1 and at most 8. A limit is scaled, never a duration the test means: a wait still ends
// as soon as its condition holds.
#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace tolvi::test {

inline double TimeFactor() {
    wchar_t text[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"TOLVI_TIME_FACTOR", text, 32);
    if (length == 0 || length >= 32) return 1.0;
    return std::clamp(std::wcstod(text, nullptr), 1.0, 8.0);
}

// A limit of ms milliseconds on a quiet machine, on this one.
inline DWORD ScaledLimit(DWORD ms) { return static_cast<DWORD>(ms * TimeFactor()); }

}  // namespace tolvi::test
