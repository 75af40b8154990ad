#include "recording_file.h"

#include "capture/errors.h"
#include "forms/error.h"
#include "forms/format.h"

void ThrowRecordingNotSetUp(const std::wstring& path, HRESULT hr) {
    throw forms::Error(forms::Format(L"Cannot record to %s: %s", path, capture::ErrorText(hr)));
}

void ThrowNothingToRecord(const std::wstring& path) {
    throw forms::Error(forms::Format(L"Nothing to record to %s: no video device and no audio device is chosen", path));
}

void CheckRecordingFileCanBeWritten(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) ThrowRecordingNotSetUp(path, HRESULT_FROM_WIN32(GetLastError()));
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (made) DeleteFileW(path.c_str());
}
