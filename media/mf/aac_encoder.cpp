#include "aac_encoder.h"

#include <windows.h>
#include <mferror.h>
#include <wrl/client.h>

#include "media/error.h"
#include "media/mf/encoder_session.h"

namespace tolvi::mf {

using Microsoft::WRL::ComPtr;

namespace {

// What MF_MT_USER_DATA holds before the AudioSpecificConfig: the HEAACWAVEINFO members after
// its WAVEFORMATEX (payload type, profile and level, structure type, two reserved fields).
constexpr UINT32 kHeAacInfoBytes = 12;

void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw media::Error(std::wstring(L"The AAC encoder refused ") + what + L".", hr);
}

ComPtr<IMFMediaType> AudioType(const MediaFoundation& mf, const GUID& subtype, int sampleRate, int channels) {
    ComPtr<IMFMediaType> type;
    Check(mf.CreateMediaType(&type), L"MFCreateMediaType");
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(sampleRate));
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(channels));
    return type;
}

// The input first, then the output: the order every AAC encoder takes (Windows' own takes
// either).
void Configure(const MediaFoundation& mf, IMFTransform* transform, int sampleRate, int channels) {
    ComPtr<IMFMediaType> input = AudioType(mf, MFAudioFormat_PCM, sampleRate, channels);
    input->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32(2 * channels));
    input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32(2 * channels * sampleRate));
    Check(transform->SetInputType(0, input.Get(), 0), L"the PCM input type");
    ComPtr<IMFMediaType> output = AudioType(mf, MFAudioFormat_AAC, sampleRate, channels);
    output->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, channels == 1 ? 12000 : 16000);  // 96 or 128 kbit/s
    output->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0);                                        // raw frames
    output->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29);
    Check(transform->SetOutputType(0, output.Get(), 0), L"the AAC output type");
}

}  // namespace

struct AacEncoder::State {
    std::unique_ptr<EncoderSession> session;
};

AacEncoder::AacEncoder(int sampleRate, int channels)
    : state_(std::make_unique<State>()), sampleRate_(sampleRate), channels_(channels) {
    const auto configure = [&](const MediaFoundation& mf, IMFTransform* transform) {
        Configure(mf, transform, sampleRate, channels);
        ComPtr<IMFMediaType> output;
        Check(transform->GetOutputCurrentType(0, &output), L"to tell its output type");
        UINT32 length = 0;
        Check(output->GetBlobSize(MF_MT_USER_DATA, &length), L"to give its decoder configuration");
        if (length <= kHeAacInfoBytes) Check(MF_E_INVALIDMEDIATYPE, L"to give its decoder configuration");
        std::vector<std::uint8_t> userData(length);
        Check(output->GetBlob(MF_MT_USER_DATA, userData.data(), length, nullptr), L"its user data");
        audioSpecificConfig_.assign(userData.begin() + kHeAacInfoBytes, userData.end());
    };
    state_->session = std::make_unique<EncoderSession>(MFT_CATEGORY_AUDIO_ENCODER, MFMediaType_Audio, MFAudioFormat_PCM,
                                                       MFAudioFormat_AAC, configure,
                                                       L"No AAC encoder of this system takes this sound.");
}

AacEncoder::~AacEncoder() = default;

namespace {

std::vector<AacFrame> Frames(std::vector<EncodedSample> samples) {
    std::vector<AacFrame> frames;
    for (auto& sample : samples) frames.push_back({sample.Time, std::move(sample.Data)});
    return frames;
}

}  // namespace

std::vector<AacFrame> AacEncoder::Encode(std::span<const std::int16_t> samples) {
    if (samples.empty()) return {};
    const std::int64_t count = std::int64_t(samples.size()) / channels_;
    const std::int64_t start = samplesGiven_ * 10'000'000 / sampleRate_;
    const std::int64_t end = (samplesGiven_ + count) * 10'000'000 / sampleRate_;
    samplesGiven_ += count;
    ComPtr<IMFSample> sample = state_->session->MakeSample(
        std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()), start, end - start);
    return Frames(state_->session->Driver().Encode(sample.Get()));
}

std::vector<AacFrame> AacEncoder::Finish() { return Frames(state_->session->Driver().Drain()); }

}  // namespace tolvi::mf
