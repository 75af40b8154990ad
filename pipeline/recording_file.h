#pragma once
// The file a recording goes to: a recording that cannot be set up is reported with the path
// and the system's reason, instead of a graph that runs and writes nothing.
#include <windows.h>

#include <string>

namespace pipeline {

// Raises the error "Cannot record to <path>: <reason>" when the file cannot be opened for
// writing (a folder that is gone or read-only, a file in use). An existing file is left as it
// is; a file made for the test is removed again.
void CheckRecordingFileCanBeWritten(const std::wstring& path);

// Raises the same error for hr, the failure of setting up the file output or a stream into it.
[[noreturn]] void ThrowRecordingNotSetUp(const std::wstring& path, HRESULT hr);

// Raises the error that a recording into path has nothing to record: no camera and no sound
// device is chosen.
[[noreturn]] void ThrowNothingToRecord(const std::wstring& path);

}  // namespace pipeline
