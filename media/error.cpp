#include "error.h"

#include "filterkit/system_text.h"

namespace tolvi::media {

Error::Error(std::wstring text, HRESULT result)
    : std::runtime_error(filterkit::Utf8(text)), text_(std::move(text)), result_(result) {}

std::wstring SystemText(HRESULT hr) {
    std::wstring text = filterkit::SystemMessage(static_cast<DWORD>(hr));
    if (text.empty()) text = L"error 0x" + HexCode(hr);
    return text;
}

std::wstring HexCode(HRESULT hr) { return filterkit::LowerHex(static_cast<unsigned>(hr)); }

}  // namespace tolvi::media
