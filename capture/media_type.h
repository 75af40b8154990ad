#pragma once
// An AM_MEDIA_TYPE owned by value: copying it copies the format block and takes a
// reference on pUnk; destroying it frees both.
#include <windows.h>
#include <strmif.h>

namespace capture {

class TMediaType {
public:
    TMediaType() = default;
    explicit TMediaType(const AM_MEDIA_TYPE& source);
    TMediaType(const TMediaType& other) : TMediaType(other.type_) {}
    TMediaType(TMediaType&& other) noexcept;
    TMediaType& operator=(TMediaType other) noexcept;
    ~TMediaType();

    const AM_MEDIA_TYPE& Get() const { return type_; }
    // For calls that take a non-const pointer but do not change the type (IAMStreamConfig::SetFormat).
    AM_MEDIA_TYPE* Pointer() { return &type_; }

private:
    AM_MEDIA_TYPE type_{};
};

}  // namespace capture
