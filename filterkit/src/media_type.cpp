#include "filterkit/media_type.h"

#include <cstring>
#include <utility>

namespace filterkit {

void FreeMediaTypeContents(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaTypeContents(*mt);
    CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src) {
    dst = src;
    dst.pbFormat = nullptr;
    dst.cbFormat = 0;
    if (src.cbFormat && src.pbFormat) {
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst.pbFormat) {
            dst.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
        dst.cbFormat = src.cbFormat;
    }
    if (dst.pUnk) dst.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src) {
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(*mt, src))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& mt) {
    if (pattern.majortype != GUID_NULL && pattern.majortype != mt.majortype) return false;
    if (pattern.subtype != GUID_NULL && pattern.subtype != mt.subtype) return false;
    if (pattern.formattype != GUID_NULL) {
        if (pattern.formattype != mt.formattype) return false;
        if (pattern.cbFormat && pattern.pbFormat) {
            if (pattern.cbFormat != mt.cbFormat || !mt.pbFormat) return false;
            if (std::memcmp(pattern.pbFormat, mt.pbFormat, mt.cbFormat) != 0) return false;
        }
    }
    return true;
}

// As DirectShow's pins judge a type given to Connect: the subtype is not looked at, so a type
// with a major type and a format type (a PCM format block under a null subtype) is tried as
// it is, not taken as a pattern for the pin's own list.
bool IsFullySpecified(const AM_MEDIA_TYPE& mt) { return mt.majortype != GUID_NULL && mt.formattype != GUID_NULL; }

MediaType::MediaType() : mt_{} {}

MediaType::MediaType(const AM_MEDIA_TYPE& src) : mt_{} { CopyMediaType(mt_, src); }

MediaType::MediaType(const MediaType& other) : mt_{} { CopyMediaType(mt_, other.mt_); }

MediaType::MediaType(MediaType&& other) noexcept : mt_(other.mt_) { other.mt_ = AM_MEDIA_TYPE{}; }

MediaType& MediaType::operator=(const MediaType& other) {
    if (this != &other) {
        Reset();
        CopyMediaType(mt_, other.mt_);
    }
    return *this;
}

MediaType& MediaType::operator=(MediaType&& other) noexcept {
    if (this != &other) {
        Reset();
        mt_ = std::exchange(other.mt_, AM_MEDIA_TYPE{});
    }
    return *this;
}

MediaType::~MediaType() { FreeMediaTypeContents(mt_); }

AM_MEDIA_TYPE* MediaType::Receive() {
    Reset();
    return &mt_;
}

void MediaType::Reset() {
    FreeMediaTypeContents(mt_);
    mt_ = AM_MEDIA_TYPE{};
}

BYTE* MediaType::AllocFormat(ULONG size) {
    if (mt_.pbFormat) CoTaskMemFree(mt_.pbFormat);
    mt_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    mt_.cbFormat = mt_.pbFormat ? size : 0;
    if (mt_.pbFormat) std::memset(mt_.pbFormat, 0, size);
    return mt_.pbFormat;
}

HRESULT MediaType::CopyTo(AM_MEDIA_TYPE* dst) const {
    if (!dst) return E_POINTER;
    return CopyMediaType(*dst, mt_);
}

bool MediaType::SameAs(const AM_MEDIA_TYPE& other) const {
    return mt_.majortype == other.majortype && mt_.subtype == other.subtype && mt_.formattype == other.formattype &&
           mt_.cbFormat == other.cbFormat &&
           (mt_.cbFormat == 0 || std::memcmp(mt_.pbFormat, other.pbFormat, mt_.cbFormat) == 0);
}

}  // namespace filterkit
