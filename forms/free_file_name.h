#pragma once
// A name for a new file that is free in its folder: the name asked for, or else the same name
// with " (2)", " (3)"... before its extension. A file made without a dialog, where nobody is
// asked before one is replaced, takes such a name and never replaces a file that is there.
#include <functional>
#include <optional>
#include <string>

namespace forms {

// Whether something holds path: a file, a folder or a link (also one that leads nowhere). A name
// the system says nothing certain about (access denied, say) counts as held; only "not found"
// counts as free.
bool PathTaken(const std::wstring& path);

// How many numbers FreeFilePath tries before it gives up.
inline constexpr unsigned kFreeFileNameTries = 9999;

// The first of "<folder>\<name>.<extension>", "<folder>\<name> (2).<extension>", "... (3)..." up
// to kFreeFileNameTries that taken does not hold; nothing when it holds them all. A folder that
// ends in a backslash (a drive's root) gets no second one.
std::optional<std::wstring> FreeFilePath(const std::wstring& folder, const std::wstring& name,
                                         const std::wstring& extension,
                                         const std::function<bool(const std::wstring&)>& taken = PathTaken);

}  // namespace forms
