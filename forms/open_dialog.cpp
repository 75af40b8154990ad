#include "open_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "error.h"
#include "loaded_library.h"

namespace forms {

namespace {

using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

// Loaded when the dialog is first shown, as the save dialog's library is.
GetOpenFileNameFunction GetOpenFileNameEntry() {
    static const LoadedLibrary library(L"comdlg32.dll");
    static const auto entry = library.Get<GetOpenFileNameFunction>("GetOpenFileNameW");
    if (!entry) throw Error(L"The open dialog is not available (comdlg32.dll).");
    return entry;
}

}  // namespace

bool OpenDialog::Execute(HWND owner) {
    std::wstring filter = Filter;
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.append(2, L'\0');

    std::vector<wchar_t> path(32768, L'\0');
    FileName.copy(path.data(), std::min(FileName.size(), path.size() - 1));

    OPENFILENAMEW dialog{sizeof(dialog)};
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // The current folder stays where it was (programs started later by a bare name must not
    // be looked for in the folder the user opened from).
    dialog.Flags =
        OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameEntry()(&dialog)) return false;
    FileName = path.data();
    return true;
}

}  // namespace forms
