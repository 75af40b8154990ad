#include "enum_media_type.h"

#include <wrl/client.h>

#include <memory>

#include "errors.h"
#include "media_type_description.h"

namespace capture {

void TEnumMediaType::LoadFromPin(IPin* pin) {
    Clear();
    ComPtr<IEnumMediaTypes> types;
    if (!pin || FAILED(pin->EnumMediaTypes(&types)) || !types) return;
    LoadFrom(types.Get());
}

void TEnumMediaType::LoadFrom(IEnumMediaTypes* types) {
    Clear();
    if (!types) return;
    // The enumerator hands over a type of its own: ours is copied from it, then it is freed.
    auto free_type = [](AM_MEDIA_TYPE* type) {
        if (type->pbFormat) CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
    };
    AM_MEDIA_TYPE* next = nullptr;
    while (types->Next(1, &next, nullptr) == S_OK && next) {
        std::unique_ptr<AM_MEDIA_TYPE, decltype(free_type)> given(next, free_type);
        next = nullptr;
        if (Count() == kMaxCount) {
            moreNotListed_ = true;
            break;
        }
        items_.emplace_back(*given);
    }
}

void TEnumMediaType::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexOutOfBounds(index);
}

AM_MEDIA_TYPE* TEnumMediaType::Items(int index) {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].Pointer();
}

const AM_MEDIA_TYPE* TEnumMediaType::Items(int index) const {
    CheckIndex(index);
    return &items_[static_cast<size_t>(index)].Get();
}

std::wstring TEnumMediaType::MediaDescription(int index) const { return MediaTypeDescription(*Items(index)); }

}  // namespace capture
