#pragma once
// Starting the program as a real process and finding its windows, for the start-up tests.
#include <windows.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts the program beside this test program (same folder).
    static ChildProcess StartBeside(const std::wstring& exeName);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();  // ends the process if it still runs

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return handle_; }
    bool Started() const { return handle_ != nullptr; }
    // Waits for the end; true with its exit code when it ended in time.
    bool WaitForExit(DWORD milliseconds, DWORD& exitCode) const;

private:
    ChildProcess(HANDLE handle, DWORD id) : handle_(handle), id_(id) {}
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// Top-level windows of a process with that title.
std::vector<HWND> WindowsTitled(DWORD processId, const std::wstring& title);
// The visible top-level window of the process with that title, waited for.
HWND WaitForVisibleWindow(DWORD processId, const std::wstring& title, DWORD milliseconds);
// The base names of the modules the process has loaded, in lower case; empty when they
// cannot be read.
std::vector<std::wstring> LoadedModules(DWORD processId);
// Waits until the condition holds or the time is up; returns the condition.
template <class Condition>
bool WaitUntil(Condition condition, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(50);
    }
    return true;
}
