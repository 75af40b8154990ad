// A camera's output pin (capture or preview): the test picture in one of the camera formats
// at 30 frames a second.
#pragma once

#include <span>

#include "capture_pin.h"
#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

class VideoPin final : public CapturePin {
public:
    VideoPin(filterkit::Filter& filter, std::wstring name, const GUID& category, std::span<const VideoFormat> formats,
             FaultSwitch& faults);

protected:
    bool SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const override;
    ULONG CapsSize() const override;
    void FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const override;
    REFERENCE_TIME UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const override;
    HRESULT FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
};

}  // namespace tolvi::devices
