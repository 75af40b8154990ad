#pragma once
// The common file-save dialog. It asks before it replaces an existing file and leaves the
// process's current folder as it was.
#include <windows.h>

#include <string>

namespace forms {

class SaveDialog {
public:
    std::wstring DefaultExt;  // appended when the user types a name without an extension
    std::wstring Filter;      // "description|pattern|description|pattern..."
    std::wstring FileName;    // proposed before Execute, chosen after it

    // Shows the dialog; true when the user confirmed a path (then in FileName).
    bool Execute(HWND owner);
};

}  // namespace forms
