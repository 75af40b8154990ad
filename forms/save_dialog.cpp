#include "save_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "error.h"
#include "loaded_library.h"

namespace forms {

namespace {

using GetSaveFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

// The dialog's library is loaded when the dialog is first shown (it brings the printing
// libraries along, which the program never needs otherwise) and stays for the process's life.
GetSaveFileNameFunction GetSaveFileNameEntry() {
    static const LoadedLibrary library(L"comdlg32.dll");
    static const auto entry = library.Get<GetSaveFileNameFunction>("GetSaveFileNameW");
    if (!entry) throw Error(L"The save dialog is not available (comdlg32.dll).");
    return entry;
}

}  // namespace

bool SaveDialog::Execute(HWND owner) {
    // The filter as the dialog wants it: NUL-separated pairs ending in two NULs.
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
    dialog.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    // The process's current folder stays where it was: programs started later by a bare name
    // must not be looked for in the folder the user saved into.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameEntry()(&dialog)) return false;
    FileName = path.data();
    return true;
}

}  // namespace forms
