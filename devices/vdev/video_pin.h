// A camera's output pin (capture or preview): the test picture in one of the camera formats
// at 30 frames a second.
#pragma once

#include <memory>
#include <span>

#include "capture_pin.h"
#include "camera_controls.h"
#include "jpeg_frames.h"
#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

class VideoPin final : public CapturePin {
public:
    // sensorPicture: the test picture with a sensor's detail and noise.
    VideoPin(filterkit::Filter& filter, std::wstring name, const GUID& category, std::span<const VideoFormat> formats,
             FaultSwitch& faults, const CameraControls& controls, bool sensorPicture = false);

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
    // Draws frame n in an uncompressed layout: the pattern, the sensor's detail, the controls.
    void Draw(const PictureLayout& layout, std::uint64_t n, BYTE* data) const;
    HRESULT FillJpeg(std::uint64_t n, LONG width, LONG height, IMediaSample* sample);

    const CameraControls& controls_;
    const bool sensor_picture_;
    std::unique_ptr<JpegFrames> jpeg_frames_;  // for an MJPG format; used by the streaming thread
};

}  // namespace tolvi::devices
