#include "free_file_name.h"

#include <windows.h>

namespace forms {

bool PathTaken(const std::wstring& path) {
    // The attributes of a link are its own: a link that leads nowhere still has them.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::optional<std::wstring> FreeFilePath(const std::wstring& folder, const std::wstring& name,
                                         const std::wstring& extension,
                                         const std::function<bool(const std::wstring&)>& taken) {
    const bool separated = folder.empty() || folder.back() == L'\\' || folder.back() == L'/';
    const std::wstring stem = folder + (separated ? L"" : L"\\") + name;
    for (unsigned number = 1; number <= kFreeFileNameTries; ++number) {
        std::wstring path = stem + (number == 1 ? L"" : L" (" + std::to_wstring(number) + L")") + L"." + extension;
        if (!taken(path)) return path;
    }
    return std::nullopt;
}

}  // namespace forms
