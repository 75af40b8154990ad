#include "process.h"

#include <tlhelp32.h>

#include <cwctype>
#include <memory>
#include <type_traits>

ChildProcess ChildProcess::StartBeside(const std::wstring& exeName) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + exeName;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return ChildProcess(nullptr, 0);
    CloseHandle(process.hThread);
    return ChildProcess(process.hProcess, process.dwProcessId);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_), id_(other.id_) {
    other.handle_ = nullptr;
}

ChildProcess::~ChildProcess() {
    if (!handle_) return;
    if (WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(handle_, 1);
        WaitForSingleObject(handle_, 5000);
    }
    CloseHandle(handle_);
}

bool ChildProcess::WaitForExit(DWORD milliseconds, DWORD& exitCode) const {
    if (!handle_ || WaitForSingleObject(handle_, milliseconds) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(handle_, &exitCode) != FALSE;
}

namespace {
struct WindowSearch {
    DWORD processId;
    const std::wstring* title;
    std::vector<HWND> found;
};

BOOL CALLBACK NoteWindowIfItMatches(HWND window, LPARAM lParam) {
    auto& search = *reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (owner == search.processId && *search.title == text) search.found.push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> WindowsTitled(DWORD processId, const std::wstring& title) {
    WindowSearch search{processId, &title, {}};
    EnumWindows(&NoteWindowIfItMatches, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForVisibleWindow(DWORD processId, const std::wstring& title, DWORD milliseconds) {
    HWND visible = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : WindowsTitled(processId, title))
                if (IsWindowVisible(window)) visible = window;
            return visible != nullptr;
        },
        milliseconds);
    return visible;
}

std::vector<std::wstring> LoadedModules(DWORD processId) {
    std::vector<std::wstring> names;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)> snapshot(
        CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId), &CloseHandle);
    if (snapshot.get() == INVALID_HANDLE_VALUE) return names;
    MODULEENTRY32W module{sizeof(module)};
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module)) {
        std::wstring name = module.szModule;
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
        names.push_back(std::move(name));
    }
    return names;
}
