#include "recording_text.h"

#include "forms/format.h"

namespace app {

std::wstring ProposedFileName(const SYSTEMTIME& time) {
    return forms::Format(L"%d%d%d%d%d%d%d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                         time.wMilliseconds);
}

std::wstring StatusLineText(LONGLONG position, const std::wstring& captureFileName) {
    constexpr long long kMillisecondsPerDay = 24LL * 60 * 60 * 1000;
    const long long milliseconds = position > 0 ? (position / 10000) % kMillisecondsPerDay : 0;
    const long long seconds = milliseconds / 1000;
    std::wstring text =
        forms::Format(L"Time:%d:%d:%d:%d", seconds / 3600, seconds / 60 % 60, seconds % 60, milliseconds % 1000);
    if (!captureFileName.empty()) text += L" Capture:" + captureFileName;
    return text;
}

}  // namespace app
