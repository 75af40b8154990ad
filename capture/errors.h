#pragma once
// The errors the capture components raise, as forms::Error with the text the user sees:
// a missing interface, a list index outside its list, and a failed DirectShow call (the
// system's text for the code followed by " ($<hex code>).").
#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "forms/error.h"

namespace capture {

using Microsoft::WRL::ComPtr;

// The system's text for an HRESULT followed by " ($%x).".
std::wstring ErrorText(HRESULT hr);

// Raises ErrorText(hr) when hr is a failure.
void Check(HRESULT hr);

[[noreturn]] void ThrowInterfaceNotSupported();
[[noreturn]] void ThrowListIndexOutOfBounds(int index);

// The interface iid of object, or "Interface not supported" when it has none (or is null).
template <class T>
ComPtr<T> QueryInterface(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()))) || !result)
        ThrowInterfaceNotSupported();
    return result;
}

}  // namespace capture
