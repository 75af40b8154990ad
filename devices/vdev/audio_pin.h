// A microphone's output pin: a sine tone in any PCM format inside the device's range (the format
// list gives a few points of it; the stream caps say what the device's caps say, see
// AudioCapsRange), in buffers of half a second (by the format's nAvgBytesPerSec) unless
// IAMBufferNegotiation suggests another size. As Windows' audio capture filter: after SetFormat
// the chosen format is the first of both the stream caps and the media types, the rest of the
// list after it; SetFormat(NULL) is refused.
#pragma once

#include "capture_pin.h"
#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

class AudioPin final : public CapturePin {
public:
    AudioPin(filterkit::Filter& filter, std::wstring name, FormatList formats, FaultSwitch& faults);

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* mt) override;

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(size_t index, filterkit::MediaType& mt) override;
    bool FindSettableFormat(const AM_MEDIA_TYPE& mt, filterkit::MediaType& format) const override;
    bool SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const override;
    size_t CapsCount() const override;
    bool CapsFormatAt(size_t index, filterkit::MediaType& format) const override;
    ULONG CapsSize() const override;
    void FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const override;
    REFERENCE_TIME UnitStart(std::uint64_t n, const AM_MEDIA_TYPE& format) const override;
    HRESULT FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;

private:
    AudioRange range_;              // what the pin accepts
    AudioRange caps_range_;         // what its stream caps say
    DWORD samples_per_buffer_ = 0;  // decided with the allocator, at connection
};

}  // namespace tolvi::devices
