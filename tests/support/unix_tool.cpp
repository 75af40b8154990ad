#include "unix_tool.h"

#include <windows.h>

#include <cstdlib>

namespace tolvi::test {
namespace {

std::string Quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::wstring Widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// One argument in the command line syntax CommandLineToArgvW reads (Wine splits the line
// into the Unix program's argv that way).
std::wstring WindowsQuote(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
            out += c;
        } else {
            out.append(backslashes, L'\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

std::wstring TempFileName() {
    wchar_t dir[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, dir);
    wchar_t name[MAX_PATH + 1] = {};
    GetTempFileNameW(dir, L"unx", 0, name);
    DeleteFileW(name);
    return name;
}

}  // namespace

std::string UnixPathOf(const std::wstring& windowsPath) {
    using Convert = char*(CDECL*)(LPCWSTR);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    char* path = convert(windowsPath.c_str());
    if (!path) return {};
    std::string result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

UnixResult RunUnix(const std::vector<std::string>& argv, unsigned timeoutMs) {
    UnixResult result;
    if (!RunningUnderWine() || argv.empty()) return result;
    const std::wstring done = TempFileName();
    const std::string doneUnix = UnixPathOf(done);
    if (doneUnix.empty()) return result;
    std::string command;
    for (const auto& arg : argv) command += Quote(arg) + " ";
    // Output and status go to a side file that is renamed into place when complete.
    const std::string script = command + "> " + Quote(doneUnix + ".part") + " 2>&1; echo \"exit=$?\" >> " +
                               Quote(doneUnix + ".part") + "; mv " + Quote(doneUnix + ".part") + " " + Quote(doneUnix);
    std::wstring line = L"/bin/sh -c " + WindowsQuote(Widen(script));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return result;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > deadline) return result;
        Sleep(50);
    }
    std::string output = ReadWholeFile(done);
    DeleteFileW(done.c_str());
    const size_t marker = output.rfind("exit=");
    if (marker == std::string::npos) return result;
    result.ran = true;
    result.exit_code = std::atoi(output.c_str() + marker + 5);
    result.output = output.substr(0, marker);
    return result;
}

UnixResult CheckAvi(const std::wstring& aviPath, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"/usr/bin/python3", TOLVI_AVI_CHECK_SCRIPT, UnixPathOf(aviPath)};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunUnix(argv);
}

UnixResult CheckMp4(const std::wstring& mp4Path, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"/usr/bin/python3", TOLVI_MP4_CHECK_SCRIPT, UnixPathOf(mp4Path)};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunUnix(argv);
}

}  // namespace tolvi::test
