// A camera's output pin (capture or preview): the test picture in one of the camera formats
// at 30 frames a second.
#pragma once

#include <span>

#include "capture_pin.h"
#include "camera_controls.h"
#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

class VideoPin final : public CapturePin {
public:
    VideoPin(filterkit::Filter& filter, std::wstring name, const GUID& category, std::span<const VideoFormat> formats,
             FaultSwitch& faults, const CameraControls& controls);

    // The frame interval of the index-th format, when its size is dimensions.
    bool FrameIntervalOf(long index, SIZE dimensions, LONGLONG& interval) const;
    // The frame interval of the connection; false when not connected.
    bool ConnectedFrameInterval(LONGLONG& interval) const;

protected:
    bool SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const override;
    ULONG CapsSize() const override;
    void FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const override;
    REFERENCE_TIME UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const override;
    bool NumbersUnitsByTime() const override { return true; }
    HRESULT FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;

private:
    const CameraControls& controls_;
};

}  // namespace tolvi::devices
