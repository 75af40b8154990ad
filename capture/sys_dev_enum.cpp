#include "sys_dev_enum.h"

#include <oleauto.h>
#include <uuids.h>

#include "errors.h"

namespace capture {

namespace {

std::wstring ReadString(IPropertyBag* bag, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        text.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return text;
}

// Cuts after the limit-th character, never between the two halves of a surrogate pair.
std::wstring CutName(std::wstring name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t length = limit;
    if (IS_HIGH_SURROGATE(name[length - 1])) --length;
    name.resize(length);
    return name;
}

}  // namespace

void TSysDevEnum::SelectCategory(const GUID& category) {
    ComPtr<ICreateDevEnum> system;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(system.GetAddressOf()))) ||
        system->CreateClassEnumerator(category, &monikers, 0) != S_OK)
        monikers.Reset();
    LoadFrom(category, monikers.Get());
}

void TSysDevEnum::LoadFrom(const GUID& category, IEnumMoniker* monikers) {
    category_ = category;
    devices_.clear();
    moreNotListed_ = false;
    if (!monikers) return;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK && moniker) {
        if (CountFilters() == kMaxCount) {
            moreNotListed_ = true;
            break;
        }
        Device device;
        device.moniker = moniker;
        LPOLESTR display = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &display)) && display) {
            device.info.DisplayName = display;
            CoTaskMemFree(display);
        }
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                             reinterpret_cast<void**>(bag.GetAddressOf())))) {
            device.info.FriendlyName = CutName(ReadString(bag.Get(), L"FriendlyName"), kMaxNameLength);
            const std::wstring clsid = ReadString(bag.Get(), L"CLSID");
            if (clsid.empty() || FAILED(CLSIDFromString(clsid.c_str(), &device.info.ClassId)))
                device.info.ClassId = GUID_NULL;
        }
        devices_.push_back(std::move(device));
    }
}

const TFilterInfo& TSysDevEnum::Filters(int index) const {
    if (index < 0 || index >= CountFilters()) ThrowListIndexOutOfBounds(index);
    return devices_[static_cast<size_t>(index)].info;
}

ComPtr<IMoniker> TSysDevEnum::GetMoniker(int index) const {
    if (index < 0 || index >= CountFilters()) return nullptr;
    return devices_[static_cast<size_t>(index)].moniker;
}

ComPtr<IBaseFilter> TSysDevEnum::GetBaseFilter(int index) const {
    ComPtr<IBaseFilter> filter;
    if (auto moniker = GetMoniker(index))
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
    return filter;
}

}  // namespace capture
