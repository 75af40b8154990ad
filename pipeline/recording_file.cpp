#include "recording_file.h"

#include "capture/errors.h"
#include "errors.h"

namespace pipeline {

void ThrowRecordingNotSetUp(const std::wstring& path, HRESULT hr) {
    throw Error(L"Cannot record to " + path + L": " + capture::ErrorText(hr), hr);
}

void ThrowNothingToRecord(const std::wstring& path) {
    throw Error(L"Nothing to record to " + path + L": no video device and no audio device is chosen");
}

void CheckRecordingFileCanBeWritten(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) ThrowRecordingNotSetUp(path, HRESULT_FROM_WIN32(GetLastError()));
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (made) DeleteFileW(path.c_str());
}

}  // namespace pipeline
