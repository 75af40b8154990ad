#include "com_helpers.h"

#include <ks.h>
#include <uuids.h>

#include <cstdio>

namespace tolvi::test {

std::string HrText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string Narrow(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::vector<Device> DevicesIn(REFCLSID category) {
    std::vector<Device> devices;
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    if (!devEnum) return devices;
    ComPtr<IEnumMoniker> monikers;
    if (devEnum->CreateClassEnumerator(category, &monikers, 0) != S_OK || !monikers) return devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        Device device;
        device.moniker = moniker;
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name) {
            device.display_name = name;
            CoTaskMemFree(name);
        }
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                             reinterpret_cast<void**>(bag.GetAddressOf())))) {
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_BSTR;
            if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
                device.friendly_name = value.bstrVal;
            VariantClear(&value);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

HRESULT Bind(const Device& device, ComPtr<IBaseFilter>& filter) {
    return device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                        reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (FAILED(filter->EnumPins(&e))) return pins;
    ComPtr<IPin> pin;
    while (e->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) pins.push_back(pin);
    return pins;
}

std::wstring PinName(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
}

PIN_DIRECTION PinDirection(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

std::optional<GUID> PinCategory(IPin* pin) {
    auto props = Query<IKsPropertySet>(pin, IID_IKsPropertySet);
    if (!props) return std::nullopt;
    GUID category{};
    DWORD returned = 0;
    if (FAILED(
            props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned)) ||
        returned != sizeof(GUID))
        return std::nullopt;
    return category;
}

std::vector<AM_MEDIA_TYPE*> MediaTypesOf(IPin* pin) {
    std::vector<AM_MEDIA_TYPE*> types;
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(&e)) || !e) return types;
    AM_MEDIA_TYPE* mt = nullptr;
    while (e->Next(1, &mt, nullptr) == S_OK) types.push_back(mt);
    return types;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* category) {
    for (auto& pin : PinsOf(filter)) {
        if (PinDirection(pin.Get()) != direction) continue;
        if (category && PinCategory(pin.Get()) != *category) continue;
        return pin;
    }
    return nullptr;
}

}  // namespace tolvi::test
