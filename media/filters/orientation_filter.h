#pragma once
// The program's own filter that turns the camera's picture to correct how the camera is
// mounted: flipped upside down and turned clockwise by 0, 90, 180 or 270 degrees (see
// media/picture/orientation.h). Placed straight after the camera's capture pin, so that
// everything downstream (preview, recording, saved pictures) gets the turned picture.
//
// Unturned it passes every sample on untouched (not even its pointer read), and downstream
// works with the camera's own allocator. A flip or a half turn keeps the frame's type: it is
// done in place in upstream's buffer when upstream lets it be written, else while copying into
// a buffer of the filter's own (committed only once a frame needs one). A quarter turn swaps
// the frame's width and height: the output's type is the turned one (biWidth, biHeight,
// biSizeImage, rcSource and rcTarget) and every frame is turned while copied into the filter's
// own buffers. Formats: RGB24 and RGB32 (bottom-up or top-down) with a VIDEOINFOHEADER; YUY2
// for a flip and a half turn.
#include <atomic>

#include "filterkit/transform_filter.h"
#include "media/picture/orientation.h"
#include "media/picture/picture_layout.h"

namespace tolvi::media {

class OrientationFilter : public filterkit::TransformFilter {
public:
    OrientationFilter();
    ~OrientationFilter() override;

    // Before the input is connected: any orientation (a YUY2 camera then refuses a quarter
    // turn at connection). While it is connected: only one that keeps the frame's type, whether
    // the sides are swapped or not as they are now; it applies from the next frame on, the
    // graph running or not. Another answers VFW_E_ALREADY_CONNECTED: the filter's pins have to
    // be connected anew (a graph built again).
    HRESULT SetOrientation(Orientation orientation);
    Orientation CurrentOrientation() const;

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnInputConnected() override;
    HRESULT CheckOutputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetOutputType(size_t index, filterkit::MediaType& mt) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& request) override;
    bool CanWorkInPlace() const override;
    HRESULT OnReceive(IMediaSample* sample) override;

private:
    HRESULT DeliverTurnedCopy(IMediaSample* sample, const std::uint8_t* data, Orientation orientation);

    std::atomic<int> orientation_{0};  // Pack()ed
    // The input's layout and the output's, and whether the connection swaps the sides (fixed
    // while the input is connected).
    PictureLayout in_layout_;
    PictureLayout out_layout_;
    bool swaps_sides_ = false;
};

// The turned type of a video type with a VIDEOINFOHEADER in one of the filter's formats: the
// same type for an orientation that keeps the sides, else the sides swapped (biWidth,
// biHeight with its sign, biSizeImage, rcSource and rcTarget turned); none for another type
// or one that cannot be turned so.
std::optional<filterkit::MediaType> OrientedType(const AM_MEDIA_TYPE& mt, Orientation orientation);

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<OrientationFilter> MakeOrientationFilter();

}  // namespace tolvi::media
