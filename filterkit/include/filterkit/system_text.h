#pragma once
// Texts of the system that every layer's errors are made of: a wide text in UTF-8 (for
// what()), the system's message for a code, and a code in lower-case hexadecimal.
#include <windows.h>

#include <string>
#include <string_view>

namespace filterkit {

std::string Utf8(std::wstring_view text);

// FormatMessageW's text for code from module's message table (null: the system's), without its
// line end; empty when it has none.
std::wstring SystemMessage(DWORD code, HMODULE module = nullptr);

// The value in lower-case hexadecimal without leading zeros, as printf's %x writes it.
std::wstring LowerHex(unsigned long value);

}  // namespace filterkit
