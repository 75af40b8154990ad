#pragma once
// The common file-open dialog for one existing file. It proposes no file unless told to, and
// leaves the process's current folder as it was.
#include <windows.h>

#include <string>

namespace forms {

class OpenDialog {
public:
    std::wstring Filter;    // "description|pattern|description|pattern..."
    std::wstring FileName;  // proposed before Execute (empty: none), chosen after it

    // Shows the dialog; true when the user picked an existing file (then in FileName).
    bool Execute(HWND owner);
};

}  // namespace forms
