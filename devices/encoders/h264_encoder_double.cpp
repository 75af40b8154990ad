// The H.264 test encoder (see encoder_doubles.h).
#include <mferror.h>

#include <memory>
#include <optional>

#include "encoder_doubles.h"
#include "encoder_mft.h"
#include "filterkit/com_object.h"
#include "media/codec/h264_pcm_encoder.h"
#include "media/codec/nal_units.h"

namespace tolvi::devices {

using Microsoft::WRL::ComPtr;

// {3B8E51C2-7D04-4A9F-B6E3-19C2F0A8D574}
const CLSID CLSID_TolviH264EncoderDouble = {
    0x3b8e51c2, 0x7d04, 0x4a9f, {0xb6, 0xe3, 0x19, 0xc2, 0xf0, 0xa8, 0xd5, 0x74}};

namespace {

class H264EncoderDouble final : public EncoderMft {
public:
    explicit H264EncoderDouble(const mf::MediaFoundation& mf) : EncoderMft(mf, TypeOrder::OutputFirst, false) {}

protected:
    HRESULT MakeOutputType(DWORD index, ComPtr<IMFMediaType>& type) override {
        if (index > 0) return MF_E_NO_MORE_TYPES;
        HRESULT hr = mf_.CreateMediaType(&type);
        if (FAILED(hr)) return hr;
        if (lastOutput_) {
            // The type set last; once streaming, with the sequence header (after the stream change).
            lastOutput_->CopyAllItems(type.Get());
            if (encoder_) {
                std::vector<std::uint8_t> header;
                codec::AppendWithStartCode(header, encoder_->SequenceParameterSet());
                codec::AppendWithStartCode(header, encoder_->PictureParameterSet());
                type->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), UINT32(header.size()));
            }
            return S_OK;
        }
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
        return S_OK;
    }

    HRESULT MakeInputType(DWORD index, ComPtr<IMFMediaType>& type) override {
        if (index > 0) return MF_E_NO_MORE_TYPES;
        HRESULT hr = mf_.CreateMediaType(&type);
        if (FAILED(hr)) return hr;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        UINT64 value = 0;
        if (SUCCEEDED(output_->GetUINT64(MF_MT_FRAME_SIZE, &value))) type->SetUINT64(MF_MT_FRAME_SIZE, value);
        if (SUCCEEDED(output_->GetUINT64(MF_MT_FRAME_RATE, &value))) type->SetUINT64(MF_MT_FRAME_RATE, value);
        type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
        return S_OK;
    }

    HRESULT AcceptOutputType(IMFMediaType* type, ComPtr<IMFMediaType>& taken) override {
        GUID major{}, subtype{};
        UINT32 width = 0, height = 0, numerator = 0, denominator = 0;
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_H264 ||
            !ReadFrameSize(type, width, height) || width % 2 || height % 2 || width > 8192 || height > 8192 ||
            FAILED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &numerator, &denominator)) || !numerator || !denominator)
            return MF_E_INVALIDMEDIATYPE;
        if (encoder_ && (int(width) != encoder_->Width() || int(height) != encoder_->Height()))
            return MF_E_INVALIDMEDIATYPE;  // a stream change keeps the size
        HRESULT hr = mf_.CreateMediaType(&taken);
        if (SUCCEEDED(hr)) hr = type->CopyAllItems(taken.Get());
        if (SUCCEEDED(hr)) lastOutput_ = taken;
        return hr;
    }

    HRESULT AcceptInputType(IMFMediaType* type) override {
        GUID major{}, subtype{};
        UINT32 width = 0, height = 0, outWidth = 0, outHeight = 0;
        if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
            FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_NV12 ||
            !ReadFrameSize(type, width, height) || !ReadFrameSize(output_.Get(), outWidth, outHeight) ||
            width != outWidth || height != outHeight)
            return MF_E_INVALIDMEDIATYPE;
        return S_OK;
    }

    DWORD MaxPacketSize() const override {
        UINT32 width = 0, height = 0;
        if (!ReadFrameSize(output_.Get(), width, height)) return 0;
        const DWORD macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
        // Every sample may need an emulation prevention byte after two zeros: half as much again.
        return macroblocks * 384 * 3 / 2 + 4096;
    }

    HRESULT Consume(IMFSample* sample, std::deque<Packet>& out) override {
        UINT32 width = 0, height = 0;
        ReadFrameSize(input_.Get(), width, height);
        std::vector<std::uint8_t> bytes;
        HRESULT hr = ReadSampleBytes(sample, bytes);
        if (FAILED(hr)) return hr;
        const std::size_t luma = std::size_t(width) * height;
        if (bytes.size() < luma * 3 / 2) return E_INVALIDARG;
        if (!encoder_) {
            encoder_ = std::make_unique<codec::H264PcmEncoder>(int(width), int(height));
            streamChangeDue_ = true;
        }
        Packet packet;
        sample->GetSampleTime(&packet.Time);
        sample->GetSampleDuration(&packet.Duration);
        packet.CleanPoint = true;
        if (!parameterSetsSent_) {
            codec::AppendWithStartCode(packet.Data, encoder_->SequenceParameterSet());
            codec::AppendWithStartCode(packet.Data, encoder_->PictureParameterSet());
            parameterSetsSent_ = true;
        }
        const codec::Nv12View view{
            int(width), int(height), std::span(bytes).first(luma), int(width), std::span(bytes).subspan(luma, luma / 2),
            int(width)};
        codec::AppendWithStartCode(packet.Data, encoder_->EncodePicture(view));
        // One picture is held back, as an encoder with a look-ahead does.
        if (held_) out.push_back(std::move(*held_));
        held_ = std::move(packet);
        return S_OK;
    }

    void DrainHeld(std::deque<Packet>& out) override {
        if (held_) out.push_back(std::move(*held_));
        held_.reset();
    }
    void ForgetHeld() override { held_.reset(); }

    bool TakeStreamChange() override {
        const bool due = streamChangeDue_;
        streamChangeDue_ = false;
        return due;
    }

private:
    std::unique_ptr<codec::H264PcmEncoder> encoder_;
    ComPtr<IMFMediaType> lastOutput_;
    std::optional<Packet> held_;
    bool streamChangeDue_ = false;
    bool parameterSetsSent_ = false;
};

}  // namespace

HRESULT CreateH264EncoderDouble(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateEncoderMft<H264EncoderDouble>(outer, riid, ppv);
}

}  // namespace tolvi::devices
