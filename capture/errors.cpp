#include "errors.h"

#include "filterkit/system_text.h"

namespace capture {

Error::Error(std::wstring text, HRESULT result)
    : std::runtime_error(filterkit::Utf8(text)), text_(std::move(text)), result_(result) {}

std::wstring Hex(unsigned value) { return filterkit::LowerHex(value); }

std::wstring ErrorText(HRESULT hr) {
    std::wstring text = filterkit::SystemMessage(static_cast<DWORD>(hr));
    // DirectShow's own codes (VFW_E_...) are described in quartz's message table.
    if (text.empty()) {
        if (HMODULE quartz = GetModuleHandleW(L"quartz.dll"))
            text = filterkit::SystemMessage(static_cast<DWORD>(hr), quartz);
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
