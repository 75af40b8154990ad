#include "camera_controls.h"

#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tolvi_devices/registration.h"

namespace tolvi::devices {
namespace {

constexpr ProcAmpControl kControls[] = {
    {VideoProcAmp_Brightness, L"Brightness", -64, 64, 1, 0},
    {VideoProcAmp_Contrast, L"Contrast", 0, 200, 1, 100},
    {VideoProcAmp_Saturation, L"Saturation", 0, 200, 1, 100},
};
constexpr wchar_t kFlipName[] = L"Flip";

long Kept(const std::wstring& instance, const ProcAmpControl& control) {
    const long value = ReadCameraSetting(instance, control.name).value_or(control.default_value);
    return std::clamp(value, control.min, control.max);
}

BYTE Clamp(int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); }

// Contrast about mid-grey, then brightness (twice the control's value, in 8-bit steps).
int Level(int value, long contrast, long brightness) { return (value - 128) * contrast / 100 + 128 + brightness * 2; }

void AdjustRgb(const PictureLayout& layout, int bytesPerPixel, long brightness, long contrast, long saturation,
               BYTE* picture) {
    for (LONG y = 0; y < layout.height; ++y) {
        BYTE* p = picture + static_cast<size_t>(y) * layout.stride;
        for (LONG x = 0; x < layout.width; ++x, p += bytesPerPixel) {
            const int b = p[0], g = p[1], r = p[2];
            const int grey = (r * 77 + g * 150 + b * 29) >> 8;
            for (int c = 0; c < 3; ++c) {
                const int saturated = grey + (p[c] - grey) * saturation / 100;
                p[c] = Clamp(Level(saturated, contrast, brightness));
            }
        }
    }
}

void AdjustYuy2(const PictureLayout& layout, long brightness, long contrast, long saturation, BYTE* picture) {
    for (LONG y = 0; y < layout.height; ++y) {
        BYTE* p = picture + static_cast<size_t>(y) * layout.stride;
        for (LONG x = 0; x + 1 < layout.width; x += 2, p += 4) {  // Y0 U Y1 V
            p[0] = Clamp(Level(p[0], contrast, brightness));
            p[2] = Clamp(Level(p[2], contrast, brightness));
            p[1] = Clamp(128 + (p[1] - 128) * saturation / 100);
            p[3] = Clamp(128 + (p[3] - 128) * saturation / 100);
        }
    }
}

void FlipRows(const PictureLayout& layout, BYTE* picture) {
    std::vector<BYTE> row(static_cast<size_t>(layout.stride));
    for (LONG top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = picture + static_cast<size_t>(top) * layout.stride;
        BYTE* b = picture + static_cast<size_t>(bottom) * layout.stride;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
}

// Mirrors each row. YUY2 pixels come in pairs sharing their colour: the pairs change places
// and the two brightness samples of each pair swap.
void MirrorRows(const PictureLayout& layout, BYTE* picture) {
    const bool yuy2 = layout.subtype == MEDIASUBTYPE_YUY2;
    const int unit = yuy2 ? 4 : layout.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
    const LONG units = yuy2 ? layout.width / 2 : layout.width;
    for (LONG y = 0; y < layout.height; ++y) {
        BYTE* row = picture + static_cast<size_t>(y) * layout.stride;
        for (LONG left = 0, right = units - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * unit, row + (left + 1) * unit, row + right * unit);
        if (yuy2)
            for (LONG i = 0; i < units; ++i) std::swap(row[i * 4], row[i * 4 + 2]);
    }
}

}  // namespace

const ProcAmpControl* FindProcAmpControl(long property) {
    for (const auto& control : kControls)
        if (control.property == property) return &control;
    return nullptr;
}

CameraControls::CameraControls(std::wstring instance)
    : instance_(std::move(instance)),
      brightness_(Kept(instance_, kControls[0])),
      contrast_(Kept(instance_, kControls[1])),
      saturation_(Kept(instance_, kControls[2])),
      flip_(ReadCameraSetting(instance_, kFlipName).value_or(0) & kFlipCaps) {}

std::atomic<long>* CameraControls::Value(long property) {
    return const_cast<std::atomic<long>*>(static_cast<const CameraControls*>(this)->Value(property));
}

const std::atomic<long>* CameraControls::Value(long property) const {
    switch (property) {
        case VideoProcAmp_Brightness:
            return &brightness_;
        case VideoProcAmp_Contrast:
            return &contrast_;
        case VideoProcAmp_Saturation:
            return &saturation_;
        default:
            return nullptr;
    }
}

HRESULT CameraControls::GetRange(long property, long* min, long* max, long* step, long* defaultValue,
                                 long* capsFlags) const {
    if (!min || !max || !step || !defaultValue || !capsFlags) return E_POINTER;
    const ProcAmpControl* control = FindProcAmpControl(property);
    if (!control) return E_PROP_ID_UNSUPPORTED;
    *min = control->min;
    *max = control->max;
    *step = control->step;
    *defaultValue = control->default_value;
    *capsFlags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT CameraControls::Set(long property, long value, long flags) {
    const ProcAmpControl* control = FindProcAmpControl(property);
    if (!control) return E_PROP_ID_UNSUPPORTED;
    if (flags != VideoProcAmp_Flags_Manual || value < control->min || value > control->max) return E_INVALIDARG;
    Value(property)->store(value);
    return WriteCameraSetting(instance_, control->name, value);
}

HRESULT CameraControls::Get(long property, long* value, long* flags) const {
    if (!value || !flags) return E_POINTER;
    const std::atomic<long>* current = Value(property);
    if (!current) return E_PROP_ID_UNSUPPORTED;
    *value = current->load();
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT CameraControls::SetFlipMode(long mode) {
    if (mode & ~kFlipCaps) return E_INVALIDARG;
    flip_ = mode;
    return WriteCameraSetting(instance_, kFlipName, mode);
}

void CameraControls::Apply(const PictureLayout& layout, BYTE* picture) const {
    const long brightness = brightness_, contrast = contrast_, saturation = saturation_;
    const bool adjusted = brightness != kControls[0].default_value || contrast != kControls[1].default_value ||
                          saturation != kControls[2].default_value;
    if (adjusted) {
        if (layout.subtype == MEDIASUBTYPE_YUY2)
            AdjustYuy2(layout, brightness, contrast, saturation, picture);
        else
            AdjustRgb(layout, layout.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3, brightness, contrast, saturation, picture);
    }
    const long flip = flip_;
    if (flip & VideoControlFlag_FlipHorizontal) MirrorRows(layout, picture);
    // Rows are stored bottom-up in RGB and top-down in YUY2: either way, reversing them turns
    // the picture upside down.
    if (flip & VideoControlFlag_FlipVertical) FlipRows(layout, picture);
}

}  // namespace tolvi::devices
