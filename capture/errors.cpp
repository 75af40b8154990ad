#include "errors.h"

namespace capture {

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                            nullptr);
    return bytes;
}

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

Error::Error(std::wstring text, HRESULT result)
    : std::runtime_error(Utf8(text)), text_(std::move(text)), result_(result) {}

std::wstring Hex(unsigned value) {
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring digits;
    do {
        digits.insert(digits.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value);
    return digits;
}

std::wstring ErrorText(HRESULT hr) {
    std::wstring text = MessageText(hr, nullptr);
    // DirectShow's own codes (VFW_E_...) are described in quartz's message table.
    if (text.empty()) {
        if (HMODULE quartz = GetModuleHandleW(L"quartz.dll")) text = MessageText(hr, quartz);
    }
    return text + L" ($" + Hex(static_cast<unsigned>(hr)) + L").";
}

void Check(HRESULT hr) {
    if (FAILED(hr)) throw Error(ErrorText(hr), hr);
}

void ThrowInterfaceNotSupported() { throw Error(L"Interface not supported", E_NOINTERFACE); }

void ThrowListIndexOutOfBounds(int index) {
    throw Error(L"List index out of bounds (" + std::to_wstring(index) + L")", E_INVALIDARG);
}

}  // namespace capture
