#include "errors.h"

#include "forms/error.h"

namespace capture {

namespace {

// FormatMessageW's text for code from module (null: the system), without its line end.
std::wstring MessageText(HRESULT hr, HMODULE module) {
    wchar_t* buffer = nullptr;
    const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source, module,
                                        static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer) text.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

}  // namespace

std::wstring ErrorText(HRESULT hr) {
    std::wstring text = MessageText(hr, nullptr);
    // DirectShow's own codes (VFW_E_...) are described in quartz's message table.
    if (text.empty()) {
        if (HMODULE quartz = GetModuleHandleW(L"quartz.dll")) text = MessageText(hr, quartz);
    }
    return text + forms::Format(L" ($%x).", static_cast<unsigned>(hr));
}

void Check(HRESULT hr) {
    if (FAILED(hr)) throw forms::Error(ErrorText(hr));
}

void ThrowInterfaceNotSupported() { throw forms::Error(L"Interface not supported"); }

void ThrowListIndexOutOfBounds(int index) {
    throw forms::Error(forms::Format(L"List index out of bounds (%d)", index));
}

}  // namespace capture
