#include "errors.h"

#include "filterkit/system_text.h"

namespace capture {

std::wstring Hex(unsigned value) { return filterkit::LowerHex(value); }

void Check(HRESULT hr) {
    if (FAILED(hr)) throw Error(ErrorText(hr), hr);
}

void ThrowInterfaceNotSupported() { throw Error(L"Interface not supported", E_NOINTERFACE); }

void ThrowListIndexOutOfBounds(int index) {
    throw Error(L"List index out of bounds (" + std::to_wstring(index) + L")", E_INVALIDARG);
}

}  // namespace capture
