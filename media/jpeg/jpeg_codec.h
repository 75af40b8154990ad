#pragma once
// One picture to and from JPEG through the Windows Imaging Component, in 24-bit BGR rows, top
// row first. An encoder or decoder is used by one thread at a time; each worker keeps its own.
// The thread must have joined a COM apartment. Nothing here knows DirectShow.
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <wincodec.h>
#include <wrl/client.h>

namespace tolvi::media {

// The quality asked of the encoder (WIC's ImageQuality, 0 to 1), as Windows' own default.
constexpr float kJpegQuality = 0.9f;

class JpegEncoder {
public:
    // Sees the encoder's options once they are written and before the frame takes them.
    using OptionsObserver = std::function<void(IPropertyBag2* options)>;

    explicit JpegEncoder(float quality = kJpegQuality, OptionsObserver observer = {});

    // The JPEG of a width x height picture whose rows of width * 3 bytes lie one after the
    // other at stride bytes' distance; empty when the imaging component fails.
    std::vector<std::uint8_t> Encode(const std::uint8_t* bgrTopDown, int width, int height, int stride);
    // The failure of the last Encode (S_OK after one that worked).
    HRESULT LastResult() const { return last_result_; }

private:
    HRESULT EncodeInto(IStream* stream, const std::uint8_t* bgr, int width, int height, int stride);

    float quality_;
    OptionsObserver observer_;
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory_;
    HRESULT last_result_ = S_OK;
};

struct DecodedPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bgr;  // top row first, Width * 3 bytes a row, no padding
};

class JpegDecoder {
public:
    JpegDecoder();
    // The picture, or none when the bytes are not a JPEG the imaging component reads.
    std::optional<DecodedPicture> Decode(const std::uint8_t* jpeg, size_t length);

private:
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory_;
};

}  // namespace tolvi::media
