#include "file_dialog.h"

#include <algorithm>
#include <vector>

#include "error.h"
#include "loaded_library.h"

namespace forms {

FileDialogFunction FileDialogEntry(const char* name, const wchar_t* unavailable) {
    static const LoadedLibrary library(L"comdlg32.dll");
    const auto entry = library.Get<FileDialogFunction>(name);
    if (!entry) throw Error(unavailable);
    return entry;
}

bool RunFileDialog(FileDialogFunction show, HWND owner, const std::wstring& filter, const std::wstring& defaultExt,
                   DWORD flags, std::wstring& fileName) {
    // The filter as the dialog wants it: NUL-separated pairs ending in two NULs.
    std::wstring pairs = filter;
    for (wchar_t& c : pairs)
        if (c == L'|') c = L'\0';
    pairs.append(2, L'\0');

    std::vector<wchar_t> path(32768, L'\0');
    fileName.copy(path.data(), std::min(fileName.size(), path.size() - 1));

    OPENFILENAMEW dialog{sizeof(dialog)};
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = pairs.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    dialog.Flags = flags | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!show(&dialog)) return false;
    fileName = path.data();
    return true;
}

}  // namespace forms
