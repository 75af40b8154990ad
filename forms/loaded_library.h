#pragma once
// A system library loaded on first use rather than at the process's start: it is mapped while
// the object lives. Used for libraries that only a rarely used command needs (the save dialog's),
// so that they and everything they bring along cost nothing until that command runs.
#include <windows.h>

namespace forms {

class LoadedLibrary {
public:
    // Looked for in the system folder only, never beside the program or in the current folder.
    explicit LoadedLibrary(const wchar_t* name) : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Windows 7 without its 2011 loader update does not know the flag: the full path then.
        if (!module_ && GetLastError() == ERROR_INVALID_PARAMETER) {
            wchar_t path[MAX_PATH] = {};
            const UINT length = GetSystemDirectoryW(path, MAX_PATH);
            if (length > 0 && length + 1 + lstrlenW(name) < MAX_PATH) {
                lstrcatW(path, L"\\");
                lstrcatW(path, name);
                module_ = LoadLibraryW(path);
            }
        }
    }
    ~LoadedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // The named function as the pointer type Function; null when the library or the function is
    // missing.
    template <class Function>
    Function Get(const char* name) const {
        if (!module_) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

}  // namespace forms
