#include "jpeg_codec.h"

#include <shlwapi.h>

namespace tolvi::media {

namespace {

using Microsoft::WRL::ComPtr;

ComPtr<IWICImagingFactory> MakeFactory() {
    ComPtr<IWICImagingFactory> factory;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    return factory;
}

HRESULT WriteQuality(IPropertyBag2* options, float quality) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = quality;
    return options->Write(1, &option, &value);
}

}  // namespace

JpegEncoder::JpegEncoder(float quality, OptionsObserver observer)
    : quality_(quality), observer_(std::move(observer)), factory_(MakeFactory()) {}

std::vector<std::uint8_t> JpegEncoder::Encode(const std::uint8_t* bgr, int width, int height, int stride) {
    std::vector<std::uint8_t> jpeg;
    if (!factory_) {
        last_result_ = REGDB_E_CLASSNOTREG;
        return jpeg;
    }
    // The JPEG goes into a memory stream that grows as it is written.
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(nullptr, 0));
    if (!stream) {
        last_result_ = E_OUTOFMEMORY;
        return jpeg;
    }
    last_result_ = EncodeInto(stream.Get(), bgr, width, height, stride);
    STATSTG stat{};
    if (SUCCEEDED(last_result_)) last_result_ = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(last_result_)) return jpeg;
    jpeg.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER origin{};
    ULONG read = 0;
    last_result_ = stream->Seek(origin, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(last_result_)) last_result_ = stream->Read(jpeg.data(), static_cast<ULONG>(jpeg.size()), &read);
    if (FAILED(last_result_) || read != jpeg.size()) {
        if (SUCCEEDED(last_result_)) last_result_ = E_FAIL;
        jpeg.clear();
    }
    return jpeg;
}

HRESULT JpegEncoder::EncodeInto(IStream* stream, const std::uint8_t* bgr, int width, int height, int stride) {
    ComPtr<IWICBitmapEncoder> encoder;
    HRESULT hr = factory_->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(hr) && options) {
        hr = WriteQuality(options.Get(), quality_);
        if (SUCCEEDED(hr) && observer_) observer_(options.Get());
    }
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    // The encoder may offer another format instead; the rows are 24-bit BGR and nothing else.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(hr)) {
        const UINT bytes = static_cast<UINT>(stride) * static_cast<UINT>(height - 1) + static_cast<UINT>(width) * 3;
        hr = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), bytes, const_cast<BYTE*>(bgr));
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

JpegDecoder::JpegDecoder() : factory_(MakeFactory()) {}

std::optional<DecodedPicture> JpegDecoder::Decode(const std::uint8_t* jpeg, size_t length) {
    if (!factory_ || !jpeg || length == 0 || length > 0x7fffffff) return std::nullopt;
    ComPtr<IWICStream> stream;
    HRESULT hr = factory_->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(const_cast<BYTE*>(jpeg), static_cast<DWORD>(length));
    ComPtr<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(hr)) hr = factory_->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    if (FAILED(hr) || width == 0 || height == 0 || width > 65536 || height > 65536) return std::nullopt;
    ComPtr<IWICBitmapSource> source = frame;
    WICPixelFormatGUID format{};
    frame->GetPixelFormat(&format);
    if (format != GUID_WICPixelFormat24bppBGR) {
        // Grey or other pictures are converted to the one format the callers take.
        ComPtr<IWICFormatConverter> converter;
        hr = factory_->CreateFormatConverter(&converter);
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(hr)) return std::nullopt;
        source = converter;
    }
    DecodedPicture picture;
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    picture.Bgr.resize(static_cast<size_t>(width) * height * 3);
    hr = source->CopyPixels(nullptr, width * 3, static_cast<UINT>(picture.Bgr.size()), picture.Bgr.data());
    if (FAILED(hr)) return std::nullopt;
    return picture;
}

}  // namespace tolvi::media
