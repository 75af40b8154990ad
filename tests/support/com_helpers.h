// Helpers for tests that drive DirectShow as a program does: COM for the test's thread,
// the devices of a category through the system device enumerator, a filter's pins and
// their properties, and HRESULT text for failure messages.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvi::test {

using Microsoft::WRL::ComPtr;

class ComScope {
public:
    explicit ComScope(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// QueryInterface by IID (for interfaces MinGW's headers give no __uuidof); null on failure.
template <class T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

template <class T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
    ComPtr<T> result;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

std::string HrText(HRESULT hr);                // "0x80004005"
std::string Narrow(const std::wstring& text);  // UTF-8

struct Device {
    ComPtr<IMoniker> moniker;
    std::wstring friendly_name;
    std::wstring display_name;
};
// The devices the system device enumerator lists in a category, in its order.
std::vector<Device> DevicesIn(REFCLSID category);
HRESULT Bind(const Device& device, ComPtr<IBaseFilter>& filter);

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
std::wstring PinName(IPin* pin);
PIN_DIRECTION PinDirection(IPin* pin);
// The pin category through IKsPropertySet, or nullopt when the pin has none.
std::optional<GUID> PinCategory(IPin* pin);
// The pin's preferred media types in order.
std::vector<AM_MEDIA_TYPE*> MediaTypesOf(IPin* pin);  // free each with filterkit::DeleteMediaType
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* category = nullptr);

}  // namespace tolvi::test
