#include "filterkit/error.h"

#include "filterkit/system_text.h"

namespace filterkit {

Error::Error(std::wstring text, HRESULT result)
    : std::runtime_error(Utf8(text)), text_(std::move(text)), result_(result) {}

std::wstring ErrorText(HRESULT hr) {
    std::wstring text = SystemMessage(static_cast<DWORD>(hr));
    // DirectShow's own codes (VFW_E_...) are described in quartz's message table.
    if (text.empty()) {
        if (HMODULE quartz = GetModuleHandleW(L"quartz.dll")) text = SystemMessage(static_cast<DWORD>(hr), quartz);
    }
    return text + L" ($" + LowerHex(static_cast<unsigned>(hr)) + L").";
}

}  // namespace filterkit
