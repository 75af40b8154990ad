// A camera's picture controls: brightness, contrast and saturation (IAMVideoProcAmp) and
// flipping (IAMVideoControl). They are kept under the device's registry key, as the line
// flags are, so a camera bound again starts from what was set, and applied to every frame.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <string>

#include "tolvi_devices/test_picture.h"

namespace tolvi::devices {

struct ProcAmpControl {
    long property;  // VideoProcAmp_Brightness, ...
    const wchar_t* name;
    long min;
    long max;
    long step;
    long default_value;
};

// The controls a camera has, in VideoProcAmpProperty order.
const ProcAmpControl* FindProcAmpControl(long property);

class CameraControls {
public:
    explicit CameraControls(std::wstring instance);

    HRESULT GetRange(long property, long* min, long* max, long* step, long* defaultValue, long* capsFlags) const;
    HRESULT Set(long property, long value, long flags);
    HRESULT Get(long property, long* value, long* flags) const;

    static constexpr long kFlipCaps = VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical;
    long FlipMode() const { return flip_.load(); }
    HRESULT SetFlipMode(long mode);

    // Adjusts a drawn picture to the controls (nothing to do at their defaults), then flips it.
    void Apply(const PictureLayout& layout, BYTE* picture) const;

private:
    std::atomic<long>* Value(long property);
    const std::atomic<long>* Value(long property) const;

    std::wstring instance_;
    std::atomic<long> brightness_;
    std::atomic<long> contrast_;
    std::atomic<long> saturation_;
    std::atomic<long> flip_;
};

}  // namespace tolvi::devices
