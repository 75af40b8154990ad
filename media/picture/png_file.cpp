#include "png_file.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>

#include "media/error.h"

namespace tolvi::media {

namespace {

using Microsoft::WRL::ComPtr;

[[noreturn]] void ThrowNotSaved(const std::wstring& path, HRESULT hr) {
    throw Error(L"Cannot save the picture to " + path + L": " + ErrorText(hr), hr);
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// BT.601 studio range to RGB, in integers.
void YuvToBgr(int y, int u, int v, std::uint8_t* bgr) {
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    bgr[0] = Clamp((c + 516 * d + 128) >> 8);
    bgr[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    bgr[2] = Clamp((c + 409 * e + 128) >> 8);
}

// Writes the PNG through the encoder into stream; any failure is returned.
HRESULT EncodePng(IWICImagingFactory* factory, IWICStream* stream, const CapturedFrame& frame) {
    ComPtr<IWICBitmapEncoder> encoder;
    HRESULT hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> picture;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&picture, nullptr);
    if (SUCCEEDED(hr)) hr = picture->Initialize(nullptr);
    const UINT width = static_cast<UINT>(frame.Layout.Width);
    const UINT height = static_cast<UINT>(frame.Layout.Height);
    if (SUCCEEDED(hr)) hr = picture->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = picture->SetPixelFormat(&format);
    // The encoder may only offer another format; the rows are 24-bit BGR and nothing else.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(hr)) {
        std::vector<std::uint8_t> rows = TopDownBgr24(frame);
        hr = picture->WritePixels(height, width * 3, static_cast<UINT>(rows.size()), rows.data());
    }
    if (SUCCEEDED(hr)) hr = picture->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
    return hr;
}

}  // namespace

std::vector<std::uint8_t> TopDownBgr24(const CapturedFrame& frame) {
    const PictureLayout& layout = frame.Layout;
    const size_t rowBytes = static_cast<size_t>(layout.Width) * 3;
    std::vector<std::uint8_t> rows(rowBytes * layout.Height);
    for (int y = 0; y < layout.Height; ++y) {
        const int sourceRow = layout.BottomUp ? layout.Height - 1 - y : y;
        const std::uint8_t* from = frame.Pixels.data() + static_cast<size_t>(sourceRow) * layout.Stride;
        std::uint8_t* to = rows.data() + static_cast<size_t>(y) * rowBytes;
        switch (layout.Format) {
            case PixelFormat::Rgb24:
                std::copy(from, from + rowBytes, to);
                break;
            case PixelFormat::Rgb32:
                for (int x = 0; x < layout.Width; ++x) std::copy(from + 4 * x, from + 4 * x + 3, to + 3 * x);
                break;
            case PixelFormat::Yuy2:
                for (int x = 0; x + 1 < layout.Width; x += 2) {
                    const std::uint8_t* macro = from + 2 * x;
                    YuvToBgr(macro[0], macro[1], macro[3], to + 3 * x);
                    YuvToBgr(macro[2], macro[1], macro[3], to + 3 * (x + 1));
                }
                break;
        }
    }
    return rows;
}

void WritePictureFile(const std::wstring& path, const CapturedFrame& frame) {
    if (frame.Pixels.size() < frame.Layout.FrameBytes() || frame.Layout.Width <= 0 || frame.Layout.Height <= 0)
        ThrowNotSaved(path, E_INVALIDARG);
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) ThrowNotSaved(path, hr);
    ComPtr<IWICStream> stream;
    hr = factory->CreateStream(&stream);
    if (FAILED(hr)) ThrowNotSaved(path, hr);
    hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(hr)) ThrowNotSaved(path, hr);  // nothing was made
    hr = EncodePng(factory.Get(), stream.Get(), frame);
    stream.Reset();  // closes the file
    if (FAILED(hr)) {
        DeleteFileW(path.c_str());
        ThrowNotSaved(path, hr);
    }
}

}  // namespace tolvi::media
