#include "video_pin.h"

#include <amvideo.h>
#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filterkit/filter.h"
#include "filterkit/formats.h"
#include "tolvi_devices/test_picture.h"

namespace tolvi::devices {
namespace {

constexpr REFERENCE_TIME kFrameInterval = 10000000 / kFramesPerSecond;

std::vector<filterkit::MediaType> MakeTypes(std::span<const VideoFormat> formats) {
    std::vector<filterkit::MediaType> types;
    for (const auto& f : formats)
        types.push_back(
            f.subtype == MEDIASUBTYPE_MJPG
                ? filterkit::MakeCompressedVideoType(f.subtype, f.width, f.height, f.bit_count, kFrameInterval)
                : filterkit::MakeVideoType(f.subtype, f.width, f.height, f.bit_count, kFrameInterval));
    return types;
}

const VIDEOINFOHEADER* Header(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

VideoPin::VideoPin(filterkit::Filter& filter, std::wstring name, const GUID& category,
                   std::span<const VideoFormat> formats, FaultSwitch& faults, const CameraControls& controls,
                   bool sensorPicture)
    : CapturePin(filter, std::move(name), category, MakeTypes(formats), faults),
      controls_(controls),
      sensor_picture_(sensorPicture) {}

bool VideoPin::FrameIntervalOf(long index, SIZE dimensions, LONGLONG& interval) const {
    if (index < 0 || static_cast<size_t>(index) >= Formats().size()) return false;
    const VIDEOINFOHEADER* vih = Header(Formats()[static_cast<size_t>(index)].Get());
    if (!vih || vih->bmiHeader.biWidth != dimensions.cx || std::abs(vih->bmiHeader.biHeight) != dimensions.cy)
        return false;
    interval = vih->AvgTimePerFrame;
    return true;
}

bool VideoPin::ConnectedFrameInterval(LONGLONG& interval) const {
    std::lock_guard lock(Owner().StateLock());
    const VIDEOINFOHEADER* vih = IsConnected() ? Header(ConnectedType().Get()) : nullptr;
    if (!vih) return false;
    interval = vih->AvgTimePerFrame;
    return true;
}

bool VideoPin::SameFormat(const AM_MEDIA_TYPE& offered, const AM_MEDIA_TYPE& ours) const {
    if (offered.majortype != MEDIATYPE_Video || offered.subtype != ours.subtype) return false;
    const VIDEOINFOHEADER* theirs = Header(offered);
    const VIDEOINFOHEADER* mine = Header(ours);
    if (!theirs || !mine) return false;
    // Only the frame rate we produce; 0 means "any".
    if (theirs->AvgTimePerFrame != 0 && theirs->AvgTimePerFrame != mine->AvgTimePerFrame) return false;
    return theirs->bmiHeader.biWidth == mine->bmiHeader.biWidth &&
           theirs->bmiHeader.biHeight == mine->bmiHeader.biHeight &&
           theirs->bmiHeader.biBitCount == mine->bmiHeader.biBitCount;
}

ULONG VideoPin::CapsSize() const { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }

void VideoPin::FillCaps(const AM_MEDIA_TYPE& format, BYTE* caps) const {
    const VIDEOINFOHEADER* vih = Header(format);
    auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
    *c = VIDEO_STREAM_CONFIG_CAPS{};
    const SIZE size{vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight)};
    c->guid = FORMAT_VideoInfo;
    c->VideoStandard = 0;
    c->InputSize = size;
    c->MinCroppingSize = size;
    c->MaxCroppingSize = size;
    c->CropGranularityX = 1;
    c->CropGranularityY = 1;
    c->CropAlignX = 1;
    c->CropAlignY = 1;
    c->MinOutputSize = size;
    c->MaxOutputSize = size;
    c->OutputGranularityX = 1;
    c->OutputGranularityY = 1;
    c->MinFrameInterval = vih->AvgTimePerFrame;
    c->MaxFrameInterval = vih->AvgTimePerFrame;
    c->MinBitsPerSecond = static_cast<LONG>(vih->dwBitRate);
    c->MaxBitsPerSecond = static_cast<LONG>(vih->dwBitRate);
}

REFERENCE_TIME VideoPin::UnitStart(std::uint64_t n, const AM_MEDIA_TYPE&) const {
    // Exact at the rate: frame n starts at n/30 s, rounded down to the 100 ns unit.
    return static_cast<REFERENCE_TIME>(n) * 10000000 / kFramesPerSecond;
}

void VideoPin::Draw(const PictureLayout& layout, std::uint64_t n, BYTE* data) const {
    DrawTestPicture(layout, static_cast<std::uint32_t>(n), data);
    if (sensor_picture_) AddSensorDetail(layout, static_cast<std::uint32_t>(n), data);
    controls_.Apply(layout, data);
}

HRESULT VideoPin::FillUnit(std::uint64_t n, const AM_MEDIA_TYPE& format, IMediaSample* sample) {
    const VIDEOINFOHEADER* vih = Header(format);
    if (!vih) return E_UNEXPECTED;
    if (format.subtype == MEDIASUBTYPE_MJPG)
        return FillJpeg(n, vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), sample);
    PictureLayout layout{vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), format.subtype,
                         filterkit::ImageStride(vih->bmiHeader.biWidth, vih->bmiHeader.biBitCount)};
    const long bytes = layout.stride * layout.height;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (sample->GetSize() < bytes) return VFW_E_BUFFER_OVERFLOW;
    Draw(layout, n, data);
    return sample->SetActualDataLength(bytes);
}

// The picture is drawn as RGB24 (bottom-up, as the camera's RGB formats are), turned top-down
// and encoded by the frame maker's threads; the streaming thread copies the finished JPEG.
HRESULT VideoPin::FillJpeg(std::uint64_t n, LONG width, LONG height, IMediaSample* sample) {
    if (!jpeg_frames_ || jpeg_frames_->Width() != width || jpeg_frames_->Height() != height) {
        jpeg_frames_.reset();
        jpeg_frames_ = std::make_unique<JpegFrames>(
            width, height, [this, width, height](std::uint64_t frame, BYTE* bgr, std::vector<BYTE>& bottomUp) {
                const PictureLayout layout{width, height, MEDIASUBTYPE_RGB24, filterkit::ImageStride(width, 24)};
                bottomUp.resize(static_cast<size_t>(layout.stride) * height);
                Draw(layout, frame, bottomUp.data());
                const size_t row = static_cast<size_t>(width) * 3;
                for (LONG y = 0; y < height; ++y)
                    std::memcpy(bgr + y * row, bottomUp.data() + static_cast<size_t>(height - 1 - y) * layout.stride,
                                row);
            });
    }
    const std::vector<std::uint8_t> jpeg = jpeg_frames_->Frame(n);
    if (jpeg.empty()) return E_FAIL;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (sample->GetSize() < static_cast<long>(jpeg.size())) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(data, jpeg.data(), jpeg.size());
    return sample->SetActualDataLength(static_cast<long>(jpeg.size()));
}

HRESULT VideoPin::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    const VIDEOINFOHEADER* vih = Header(ConnectedType().Get());
    if (!vih) return E_UNEXPECTED;
    request.cBuffers = std::max<long>(request.cBuffers, 4);
    // A suggested size smaller than a frame cannot be honoured.
    request.cbBuffer =
        std::max<long>({request.cbBuffer, static_cast<long>(vih->bmiHeader.biSizeImage), Suggested().cbBuffer});
    ApplySuggestion(request);
    return S_OK;
}

}  // namespace tolvi::devices
