// An owning wrapper for AM_MEDIA_TYPE and the free functions that copy and release the
// format block the way DirectShow expects (CoTaskMemAlloc / CoTaskMemFree, pUnk released).
#pragma once

#include <windows.h>
#include <strmif.h>

namespace filterkit {

// Releases the format block and pUnk of a media type and zeroes those fields.
void FreeMediaTypeContents(AM_MEDIA_TYPE& mt);
// Frees the contents and the structure itself (one allocated with CoTaskMemAlloc).
void DeleteMediaType(AM_MEDIA_TYPE* mt);
// Deep copy into an empty destination; E_OUTOFMEMORY leaves dst empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);
// A deep copy in task memory, as IEnumMediaTypes::Next and GetFormat hand out; null on failure.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& src);
// True when mt fits the pattern: GUID_NULL in the pattern's majortype, subtype or
// formattype matches anything; a pattern with a format block must match it byte for byte.
bool MediaTypeMatches(const AM_MEDIA_TYPE& pattern, const AM_MEDIA_TYPE& mt);
// True when majortype and formattype are given (the subtype may be GUID_NULL): Connect tries
// such a type as it is.
bool IsFullySpecified(const AM_MEDIA_TYPE& mt);

class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& src);
    MediaType(const MediaType& other);
    MediaType(MediaType&& other) noexcept;
    MediaType& operator=(const MediaType& other);
    MediaType& operator=(MediaType&& other) noexcept;
    ~MediaType();

    const AM_MEDIA_TYPE& Get() const { return mt_; }
    AM_MEDIA_TYPE& Get() { return mt_; }
    const AM_MEDIA_TYPE* operator->() const { return &mt_; }
    AM_MEDIA_TYPE* operator->() { return &mt_; }
    // Empties the type and hands out its address for a callee that fills an AM_MEDIA_TYPE
    // (IPin::ConnectionMediaType and the like).
    AM_MEDIA_TYPE* Receive();
    void Reset();
    bool IsEmpty() const { return mt_.majortype == GUID_NULL; }

    // Replaces the format block with size zeroed bytes; null on failure.
    BYTE* AllocFormat(ULONG size);
    // The format block as T when it is at least that large, else null.
    template <class T>
    T* FormatAs() const {
        return mt_.pbFormat && mt_.cbFormat >= sizeof(T) ? reinterpret_cast<T*>(mt_.pbFormat) : nullptr;
    }

    HRESULT CopyTo(AM_MEDIA_TYPE* dst) const;  // dst is treated as empty
    AM_MEDIA_TYPE* CreateTaskMemCopy() const { return CreateMediaTypeCopy(mt_); }
    // Same major type, subtype, format type and format bytes.
    bool SameAs(const AM_MEDIA_TYPE& other) const;

private:
    AM_MEDIA_TYPE mt_;
};

}  // namespace filterkit
