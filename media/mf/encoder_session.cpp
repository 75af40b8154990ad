#include "encoder_session.h"

#include <mferror.h>

#include <cstring>

#include "media/error.h"

namespace tolvi::mf {

using Microsoft::WRL::ComPtr;

namespace {

const MediaFoundation& Required() {
    const MediaFoundation* mf = LoadMediaFoundation();
    if (!mf) throw media::Error(L"Media Foundation is not available on this system.", E_NOTIMPL);
    return *mf;
}

void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw media::Error(std::wstring(L"The encoder failed: ") + what + L".", hr);
}

std::wstring NameOf(IMFActivate* activate) {
    wchar_t* name = nullptr;
    UINT32 length = 0;
    if (SUCCEEDED(activate->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, &length)) && name) {
        std::wstring text(name, length);
        CoTaskMemFree(name);
        return text;
    }
    CLSID clsid{};
    wchar_t text[40] = {};
    if (FAILED(activate->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) || !StringFromGUID2(clsid, text, 40))
        return {};
    return text;
}

}  // namespace

EncoderSession::EncoderSession(const GUID& category, const GUID& majorType, const GUID& inputSubtype,
                               const GUID& outputSubtype, const Configure& configure, const wchar_t* noneTakes)
    : mf_(Required()), session_(std::make_unique<Session>(mf_)) {
    Check(session_->Result(), L"MFStartup");
    HRESULT last = MF_E_TOPO_CODEC_NOT_FOUND;
    for (const auto& activate : FindEncoders(mf_, category, majorType, inputSubtype, outputSubtype)) {
        auto transform = std::make_unique<ActivatedTransform>(activate);
        if (!transform->Get()) continue;
        try {
            auto driver = std::make_unique<MftDriver>(mf_, transform->Get());
            configure(mf_, driver->Transform());
            driver->Start();
            name_ = NameOf(activate.Get());
            transform_ = std::move(transform);
            driver_ = std::move(driver);
            return;
        } catch (const media::Error& error) {
            last = error.Result();  // the next encoder in the order may take the types
        }
    }
    throw media::Error(noneTakes, last);
}

EncoderSession::~EncoderSession() = default;

ComPtr<IMFSample> EncoderSession::MakeSample(std::span<const std::uint8_t> bytes, std::int64_t time,
                                             std::int64_t duration) const {
    ComPtr<IMFMediaBuffer> buffer;
    Check(mf_.CreateMemoryBuffer(DWORD(bytes.size()), &buffer), L"MFCreateMemoryBuffer");
    BYTE* data = nullptr;
    Check(buffer->Lock(&data, nullptr, nullptr), L"IMFMediaBuffer::Lock");
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    Check(buffer->SetCurrentLength(DWORD(bytes.size())), L"IMFMediaBuffer::SetCurrentLength");
    ComPtr<IMFSample> sample;
    Check(mf_.CreateSample(&sample), L"MFCreateSample");
    Check(sample->AddBuffer(buffer.Get()), L"IMFSample::AddBuffer");
    sample->SetSampleTime(time);
    sample->SetSampleDuration(duration);
    return sample;
}

}  // namespace tolvi::mf
