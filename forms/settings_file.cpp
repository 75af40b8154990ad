#include "settings_file.h"

#include <windows.h>

#include <filterkit/system_text.h>

#include "error.h"

namespace forms {

namespace {

// A file handle closed when the object goes.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (Valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Closes the handle now; false when the system reports an error doing so.
    bool Close() {
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Joined(std::wstring_view folder, std::wstring_view name) {
    std::wstring path(folder);
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + std::wstring(name);
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

[[noreturn]] void RaiseNotWritten(const std::wstring& path, DWORD code) {
    std::wstring text = L"The settings could not be written to " + path;
    const std::wstring reason = filterkit::SystemMessage(code);
    if (!reason.empty()) text += L": " + reason;
    throw Error(text);
}

}  // namespace

std::optional<std::wstring> SettingsFilePath(std::wstring_view programFolder, std::wstring_view appDataFolder,
                                             std::wstring_view folderName, std::wstring_view fileName) {
    if (!programFolder.empty()) {
        std::wstring beside = Joined(programFolder, fileName);
        if (IsFile(beside)) return beside;
    }
    if (appDataFolder.empty()) return std::nullopt;
    return Joined(Joined(appDataFolder, folderName), fileName);
}

std::optional<std::wstring> ThisProgramsSettingsFilePath(std::wstring_view folderName, std::wstring_view fileName) {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) {
            program.clear();
            break;
        }
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    std::wstring appData(GetEnvironmentVariableW(L"APPDATA", nullptr, 0), L'\0');
    if (!appData.empty())
        appData.resize(GetEnvironmentVariableW(L"APPDATA", appData.data(), static_cast<DWORD>(appData.size())));
    return SettingsFilePath(FolderOf(program), appData, folderName, fileName);
}

bool SettingsFile::Exists() const { return IsFile(path_); }

SettingsFile::Reading SettingsFile::Read() const {
    const FileHandle file(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return {Outcome::Unusable, {}};
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > SettingValues::kMaxTextBytes)
        return {Outcome::Unusable, {}};
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() &&
        (!ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size()))
        return {Outcome::Unusable, {}};
    auto values = SettingValues::Parse(text);
    if (!values) return {Outcome::Unusable, {}};
    return {Outcome::Read, std::move(*values)};
}

void SettingsFile::Write(const SettingValues& values) const {
    const std::wstring folder = FolderOf(path_);
    if (!folder.empty() && !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        RaiseNotWritten(path_, GetLastError());
    const std::wstring fresh = path_ + L".new";
    const std::string text = values.Text();
    {
        FileHandle file(
            CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) RaiseNotWritten(path_, GetLastError());
        DWORD written = 0;
        const bool whole =
            (text.empty() || (WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                              written == text.size())) &&
            FlushFileBuffers(file.Get()) && file.Close();
        if (!whole) {
            const DWORD error = GetLastError();
            if (file.Valid()) file.Close();
            DeleteFileW(fresh.c_str());
            RaiseNotWritten(path_, error);
        }
    }
    if (!MoveFileExW(fresh.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(fresh.c_str());
        RaiseNotWritten(path_, error);
    }
}

bool SettingsFile::SetAside() const {
    return MoveFileExW(path_.c_str(), SetAsidePath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

bool SettingsFile::Remove() const {
    if (DeleteFileW(path_.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace forms
