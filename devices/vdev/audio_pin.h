// A microphone's output pin: a sine tone in one of the PCM formats, in buffers of 100 ms.
#pragma once

#include <span>

#include "capture_pin.h"
#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

class AudioPin final : public CapturePin {
public:
    AudioPin(filterkit::Filter& filter, std::wstring name, std::span<const AudioFormat> formats);

protected:
    bool SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const override;
    ULONG CapsSize() const override;
    void FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const override;
    REFERENCE_TIME UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const override;
    HRESULT FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
};

}  // namespace tolvi::devices
