#include "error.h"

#include <windows.h>

namespace forms {

namespace {
ErrorTextReader TheErrorTextReader = nullptr;
}  // namespace

void SetErrorTextReader(ErrorTextReader reader) { TheErrorTextReader = reader; }

std::wstring TextOfError(const std::exception& error) {
    if (TheErrorTextReader) {
        if (std::optional<std::wstring> text = TheErrorTextReader(error)) return *std::move(text);
    }
    return WidenUtf8(error.what());
}

std::wstring WidenUtf8(const char* text) {
    if (!text || !*text) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    return wide;
}

}  // namespace forms
