// The AAC test encoder (see encoder_doubles.h): frames of silence.
#include <mferror.h>

#include <cstring>
#include <memory>

#include "encoder_doubles.h"
#include "encoder_mft.h"
#include "filterkit/com_object.h"
#include "media/codec/aac_silence_encoder.h"

namespace tolvi::devices {

using Microsoft::WRL::ComPtr;

// {C41F7A09-5E2B-4D86-9A13-E7B0C6D25F48}
const CLSID CLSID_TolviAacEncoderDouble = {
    0xc41f7a09, 0x5e2b, 0x4d86, {0x9a, 0x13, 0xe7, 0xb0, 0xc6, 0xd2, 0x5f, 0x48}};

namespace {

constexpr UINT32 kRates[] = {44100, 48000};

class AacEncoderDouble final : public EncoderMft {
public:
    explicit AacEncoderDouble(const mf::MediaFoundation& mf) : EncoderMft(mf, TypeOrder::InputFirst, true) {}

protected:
    HRESULT MakeInputType(DWORD index, ComPtr<IMFMediaType>& type) override {
        // Each rate in mono and stereo.
        if (index >= 4) return MF_E_NO_MORE_TYPES;
        return PcmType(kRates[index / 2], index % 2 + 1, type);
    }

    HRESULT MakeOutputType(DWORD index, ComPtr<IMFMediaType>& type) override {
        if (index > 0) return MF_E_NO_MORE_TYPES;
        UINT32 rate = 0, channels = 0;
        input_->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
        input_->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
        HRESULT hr = AudioType(MFAudioFormat_AAC, rate, channels, type);
        if (FAILED(hr)) return hr;
        type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 16000);
        type->SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0);
        type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29);
        return AddUserData(type.Get(), int(rate), int(channels));
    }

    HRESULT AcceptInputType(IMFMediaType* type) override {
        GUID major{}, subtype{};
        UINT32 bits = 0, rate = 0, channels = 0;
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_PCM ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits != 16 ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) || (rate != 44100 && rate != 48000) ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || (channels != 1 && channels != 2))
            return MF_E_INVALIDMEDIATYPE;
        return S_OK;
    }

    HRESULT AcceptOutputType(IMFMediaType* type, ComPtr<IMFMediaType>& taken) override {
        GUID major{}, subtype{};
        UINT32 rate = 0, channels = 0, inRate = 0, inChannels = 0, payload = 0;
        input_->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &inRate);
        input_->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &inChannels);
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_AAC ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) || rate != inRate ||
            FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || channels != inChannels ||
            (SUCCEEDED(type->GetUINT32(MF_MT_AAC_PAYLOAD_TYPE, &payload)) && payload != 0))
            return MF_E_INVALIDMEDIATYPE;
        HRESULT hr = mf_.CreateMediaType(&taken);
        if (SUCCEEDED(hr)) hr = type->CopyAllItems(taken.Get());
        if (SUCCEEDED(hr)) hr = AddUserData(taken.Get(), int(rate), int(channels));
        if (SUCCEEDED(hr)) encoder_ = std::make_unique<codec::AacSilenceEncoder>(int(rate), int(channels));
        return hr;
    }

    DWORD MaxPacketSize() const override { return 0; }  // the encoder's own samples

    HRESULT Consume(IMFSample* sample, std::deque<Packet>& out) override {
        std::vector<std::uint8_t> bytes;
        HRESULT hr = ReadSampleBytes(sample, bytes);
        if (FAILED(hr)) return hr;
        if (!started_) {
            sample->GetSampleTime(&startTime_);
            started_ = true;
        }
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        Queue(encoder_->Push(samples), out);
        return S_OK;
    }

    void DrainHeld(std::deque<Packet>& out) override {
        if (encoder_) Queue(encoder_->Flush(), out);
    }
    void ForgetHeld() override {
        if (encoder_)
            encoder_ = std::make_unique<codec::AacSilenceEncoder>(encoder_->SampleRate(), encoder_->Channels());
        started_ = false;
        frames_ = 0;
    }

private:
    HRESULT AudioType(const GUID& subtype, UINT32 rate, UINT32 channels, ComPtr<IMFMediaType>& type) {
        HRESULT hr = mf_.CreateMediaType(&type);
        if (FAILED(hr)) return hr;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        type->SetGUID(MF_MT_SUBTYPE, subtype);
        type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
        type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
        return S_OK;
    }

    HRESULT PcmType(UINT32 rate, UINT32 channels, ComPtr<IMFMediaType>& type) {
        HRESULT hr = AudioType(MFAudioFormat_PCM, rate, channels, type);
        if (FAILED(hr)) return hr;
        type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2 * channels);
        type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 2 * channels * rate);
        return S_OK;
    }

    // The HEAACWAVEINFO members after its WAVEFORMATEX (all zero: raw AAC, no profile told),
    // then the AudioSpecificConfig.
    static HRESULT AddUserData(IMFMediaType* type, int rate, int channels) {
        std::vector<std::uint8_t> data(12, 0);
        const auto config = codec::AacSilenceEncoder(rate, channels).AudioSpecificConfig();
        data.insert(data.end(), config.begin(), config.end());
        return type->SetBlob(MF_MT_USER_DATA, data.data(), UINT32(data.size()));
    }

    void Queue(std::vector<std::vector<std::uint8_t>> frames, std::deque<Packet>& out) {
        const std::int64_t rate = encoder_->SampleRate();
        for (auto& frame : frames) {
            const std::int64_t first = frames_ * codec::AacSilenceEncoder::kFrameSamples;
            const std::int64_t next = first + codec::AacSilenceEncoder::kFrameSamples;
            out.push_back({std::move(frame), startTime_ + first * 10'000'000 / rate,
                           next * 10'000'000 / rate - first * 10'000'000 / rate, true});
            ++frames_;
        }
    }

    std::unique_ptr<codec::AacSilenceEncoder> encoder_;
    LONGLONG startTime_ = 0;
    std::int64_t frames_ = 0;
    bool started_ = false;
};

}  // namespace

HRESULT CreateAacEncoderDouble(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateEncoderMft<AacEncoderDouble>(outer, riid, ppv);
}

}  // namespace tolvi::devices
