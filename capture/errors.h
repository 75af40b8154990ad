#pragma once
// The error the capture components raise: the text the user sees and the HRESULT behind it. The
// texts are a missing interface ("Interface not supported"), a list index outside its list
// ("List index out of bounds (%d)") and a failed DirectShow call (the system's text for the
// code followed by " ($<hex code>)."). what() gives the text in UTF-8.
#include <windows.h>
#include <wrl/client.h>

#include <stdexcept>
#include <string>

namespace capture {

using Microsoft::WRL::ComPtr;

class Error : public std::runtime_error {
public:
    explicit Error(std::wstring text, HRESULT result = E_FAIL);
    const std::wstring& Text() const noexcept { return text_; }
    HRESULT Result() const noexcept { return result_; }

private:
    std::wstring text_;
    HRESULT result_;
};

// The system's text for an HRESULT followed by " ($%x).".
std::wstring ErrorText(HRESULT hr);

// Raises ErrorText(hr) when hr is a failure.
void Check(HRESULT hr);

[[noreturn]] void ThrowInterfaceNotSupported();
[[noreturn]] void ThrowListIndexOutOfBounds(int index);

// A number in lower-case hexadecimal without leading zeros, as printf's %x writes it.
std::wstring Hex(unsigned value);

// The interface iid of object, or "Interface not supported" when it has none (or is null).
template <class T>
ComPtr<T> QueryInterface(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()))) || !result)
        ThrowInterfaceNotSupported();
    return result;
}

}  // namespace capture
