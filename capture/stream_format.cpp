#include "stream_format.h"

#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>

#include <cstddef>
#include <memory>

#include "errors.h"

namespace capture {
namespace {

// The bitmap header of a VideoInfo or VideoInfo2 format block; null for another format or a
// block too short to hold it.
const BITMAPINFOHEADER* PictureHeader(const AM_MEDIA_TYPE& type) {
    size_t size = 0, offset = 0;
    if (type.formattype == FORMAT_VideoInfo) {
        size = sizeof(VIDEOINFOHEADER);
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    } else if (type.formattype == FORMAT_VideoInfo2) {
        size = sizeof(VIDEOINFOHEADER2);
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else {
        return nullptr;
    }
    if (!type.pbFormat || type.cbFormat < size) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + offset);
}

}  // namespace

std::optional<TMediaType> CurrentFormat(IPin* pin) {
    ComPtr<IAMStreamConfig> config;
    if (!pin || FAILED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(config.GetAddressOf()))))
        return std::nullopt;
    // GetFormat hands over a type of its own: ours is copied from it, then it is freed.
    auto freeType = [](AM_MEDIA_TYPE* type) {
        if (type->pbFormat) CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
    };
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(config->GetFormat(&type)) || !type) return std::nullopt;
    std::unique_ptr<AM_MEDIA_TYPE, decltype(freeType)> given(type, freeType);
    return TMediaType(*given);
}

bool SamePicture(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.majortype != b.majortype || a.subtype != b.subtype) return false;
    const BITMAPINFOHEADER* first = PictureHeader(a);
    const BITMAPINFOHEADER* second = PictureHeader(b);
    if (!first || !second) return !first && !second && a.formattype == b.formattype;
    return first->biWidth == second->biWidth && first->biHeight == second->biHeight;
}

}  // namespace capture
