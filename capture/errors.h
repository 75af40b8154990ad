#pragma once
// The error the capture components raise (filterkit's, shared with the program's own filters):
// the text the user sees and the HRESULT behind it. The texts are a missing interface
// ("Interface not supported"), a list index outside its list ("List index out of bounds (%d)")
// and a failed DirectShow call (the system's text for the code followed by " ($<hex code>).").
#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "filterkit/error.h"

namespace capture {

using Microsoft::WRL::ComPtr;
using Error = filterkit::Error;
using filterkit::ErrorText;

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
