#include "pin_list.h"

#include <cwchar>

#include "errors.h"

namespace capture {

namespace {

// AMPROPSETID_Pin and its AMPROPERTY_PIN_CATEGORY, as DirectShow defines them.
constexpr GUID kPinPropertySet = {0x9b00f101, 0x1567, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
constexpr DWORD kPinCategoryProperty = 0;

}  // namespace

TPinList::TPinList(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) return;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) pins_.push_back(pin);
}

IPin* TPinList::Items(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexOutOfBounds(index);
    return pins_[static_cast<size_t>(index)].Get();
}

TPinInfo TPinList::PinInfo(int index) const {
    PIN_INFO info{};
    TPinInfo result;
    if (SUCCEEDED(Items(index)->QueryPinInfo(&info))) {
        if (info.pFilter) info.pFilter->Release();
        result.Name.assign(info.achName, wcsnlen(info.achName, MAX_PIN_NAME));
        result.Direction = info.dir;
    }
    return result;
}

PIN_DIRECTION TPinList::Direction(int index) const {
    PIN_DIRECTION direction = PINDIR_INPUT;
    Items(index)->QueryDirection(&direction);
    return direction;
}

std::optional<GUID> TPinList::Category(int index) const {
    ComPtr<IKsPropertySet> properties;
    if (FAILED(Items(index)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(properties.GetAddressOf()))))
        return std::nullopt;
    GUID category{};
    DWORD returned = 0;
    if (FAILED(properties->Get(kPinPropertySet, kPinCategoryProperty, nullptr, 0, &category, sizeof category,
                               &returned)) ||
        returned != sizeof category)
        return std::nullopt;
    return category;
}

void TPinList::Delete(int index) {
    Items(index);
    pins_.erase(pins_.begin() + index);
}

IPin* TPinList::FirstWithDirection(PIN_DIRECTION direction) const {
    for (int i = 0; i < Count(); ++i)
        if (Direction(i) == direction) return Items(i);
    return nullptr;
}

}  // namespace capture
