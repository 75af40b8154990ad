#include "media_type.h"

#include <cstring>
#include <new>
#include <utility>

#include <objbase.h>

namespace capture {

TMediaType::TMediaType(const AM_MEDIA_TYPE& source) : type_(source) {
    type_.pbFormat = nullptr;
    type_.cbFormat = 0;
    if (source.cbFormat && source.pbFormat) {
        type_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!type_.pbFormat) throw std::bad_alloc();
        std::memcpy(type_.pbFormat, source.pbFormat, source.cbFormat);
        type_.cbFormat = source.cbFormat;
    }
    if (type_.pUnk) type_.pUnk->AddRef();
}

TMediaType::TMediaType(TMediaType&& other) noexcept : type_(other.type_) { other.type_ = AM_MEDIA_TYPE{}; }

TMediaType& TMediaType::operator=(TMediaType other) noexcept {
    std::swap(type_, other.type_);
    return *this;
}

TMediaType::~TMediaType() {
    if (type_.pbFormat) CoTaskMemFree(type_.pbFormat);
    if (type_.pUnk) type_.pUnk->Release();
}

}  // namespace capture
