#include "h264_encoder.h"

#include <windows.h>
#include <mferror.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/codec/nal_units.h"
#include "media/error.h"
#include "media/mf/encoder_session.h"

namespace tolvi::mf {

using Microsoft::WRL::ComPtr;

namespace {

// The profile_idc values MF_MT_MPEG2_PROFILE takes (eAVEncH264VProfile_Base and _Main).
constexpr UINT32 kBaselineProfile = 66;
constexpr UINT32 kMainProfile = 77;

// IID_ICodecAPI (MinGW's headers declare the interface without its identifier).
constexpr IID kCodecApi = {0x901db4c7, 0x31ce, 0x41a2, {0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda}};
// CODECAPI_AVEncMPVGOPSize: pictures from one key frame to the next.
constexpr GUID kGopSize = {0x95f31b26, 0x95a4, 0x41aa, {0x93, 0x03, 0x24, 0x6a, 0x7f, 0xc6, 0xee, 0xf1}};

void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw media::Error(std::wstring(L"The H.264 encoder refused ") + what + L".", hr);
}

double FramesPerSecond(const H264Settings& settings) {
    return settings.FrameRateDenominator > 0 ? double(settings.FrameRateNumerator) / settings.FrameRateDenominator
                                             : 30.0;
}

ComPtr<IMFMediaType> VideoType(const MediaFoundation& mf, const GUID& subtype, const H264Settings& settings) {
    ComPtr<IMFMediaType> type;
    Check(mf.CreateMediaType(&type), L"MFCreateMediaType");
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, UINT32(settings.Width), UINT32(settings.Height));
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, UINT32(settings.FrameRateNumerator),
                        UINT32(settings.FrameRateDenominator));
    MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    return type;
}

// The types in the order the H.264 encoder asks for them: the output first, then the input.
void Configure(const MediaFoundation& mf, IMFTransform* transform, const H264Settings& settings) {
    const UINT32 gop = UINT32(std::max(1L, std::lround(2 * FramesPerSecond(settings))));
    ComPtr<ICodecAPI> codecApi;
    if (SUCCEEDED(transform->QueryInterface(kCodecApi, reinterpret_cast<void**>(codecApi.GetAddressOf())))) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UI4;
        value.ulVal = gop;
        codecApi->SetValue(&kGopSize, &value);  // where offered; the type says it too
    }
    ComPtr<IMFMediaType> output = VideoType(mf, MFVideoFormat_H264, settings);
    const int bitRate = settings.BitRate > 0
                            ? settings.BitRate
                            : DefaultH264BitRate(settings.Width, settings.Height, FramesPerSecond(settings));
    output->SetUINT32(MF_MT_AVG_BITRATE, UINT32(bitRate));
    output->SetUINT32(MF_MT_MPEG2_PROFILE, settings.Profile == H264Profile::Baseline ? kBaselineProfile : kMainProfile);
    output->SetUINT32(MF_MT_MAX_KEYFRAME_SPACING, gop);
    Check(transform->SetOutputType(0, output.Get(), 0), L"the H.264 output type");
    ComPtr<IMFMediaType> input = VideoType(mf, MFVideoFormat_NV12, settings);
    Check(transform->SetInputType(0, input.Get(), 0), L"the NV12 input type");
}

}  // namespace

struct H264Encoder::State {
    std::unique_ptr<EncoderSession> session;
};

int DefaultH264BitRate(int width, int height, double framesPerSecond) {
    const double bits = double(width) * height * framesPerSecond / 8;
    return int(std::clamp(bits, 256'000.0, 20'000'000.0));
}

bool CanCreateH264Encoder(int width, int height) {
    try {
        H264Settings settings;
        settings.Width = width;
        settings.Height = height;
        H264Encoder probe(settings);
        return true;
    } catch (const media::Error&) {
        return false;
    }
}

H264Encoder::H264Encoder(const H264Settings& settings) : state_(std::make_unique<State>()), settings_(settings) {
    state_->session = std::make_unique<EncoderSession>(
        MFT_CATEGORY_VIDEO_ENCODER, MFMediaType_Video, MFVideoFormat_NV12, MFVideoFormat_H264,
        [&](const MediaFoundation& mf, IMFTransform* transform) { Configure(mf, transform, settings); },
        L"No H.264 encoder of this system takes these pictures.");
}

H264Encoder::~H264Encoder() = default;

const std::wstring& H264Encoder::EncoderName() const { return state_->session->EncoderName(); }

std::vector<H264Frame> H264Encoder::Encode(std::span<const std::uint8_t> nv12, std::int64_t time,
                                           std::int64_t duration) {
    const std::size_t size = std::size_t(settings_.Width) * std::size_t(settings_.Height) * 3 / 2;
    if (nv12.size() < size) throw media::Error(L"An NV12 picture is shorter than its size.", E_INVALIDARG);
    ComPtr<IMFSample> sample = state_->session->MakeSample(nv12.first(size), time, duration);
    return Convert(state_->session->Driver().Encode(sample.Get()));
}

std::vector<H264Frame> H264Encoder::Finish() { return Convert(state_->session->Driver().Drain()); }

std::vector<H264Frame> H264Encoder::Convert(std::vector<EncodedSample> samples) {
    std::vector<H264Frame> frames;
    for (const EncodedSample& sample : samples) {
        if (!HasParameterSets()) {
            // The output type's sequence header, where the encoder gives one (byte stream form).
            ComPtr<IMFMediaType> type;
            UINT32 length = 0;
            if (SUCCEEDED(state_->session->Driver().Transform()->GetOutputCurrentType(0, &type)) &&
                SUCCEEDED(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &length)) && length > 0) {
                std::vector<std::uint8_t> header(length);
                if (SUCCEEDED(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), length, nullptr))) {
                    for (auto unit : codec::SplitByteStream(header)) {
                        if (codec::NalTypeOf(unit) == 7 && sps_.empty()) sps_.assign(unit.begin(), unit.end());
                        if (codec::NalTypeOf(unit) == 8 && pps_.empty()) pps_.assign(unit.begin(), unit.end());
                    }
                }
            }
        }
        H264Frame frame{sample.Time, {}, sample.CleanPoint};
        for (auto unit : codec::SplitByteStream(sample.Data)) {
            switch (codec::NalTypeOf(unit)) {
                case 7:  // the parameter sets go to the sample entry
                    if (sps_.empty()) sps_.assign(unit.begin(), unit.end());
                    break;
                case 8:
                    if (pps_.empty()) pps_.assign(unit.begin(), unit.end());
                    break;
                case 9:  // an access unit delimiter: the MP4 sample is the access unit
                    break;
                case 5:
                    frame.KeyFrame = true;
                    [[fallthrough]];
                default:
                    codec::AppendWithLength(frame.Sample, unit);
            }
        }
        if (!frame.Sample.empty()) frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace tolvi::mf
