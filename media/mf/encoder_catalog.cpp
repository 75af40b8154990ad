#include "encoder_catalog.h"

#include <objbase.h>

namespace tolvi::mf {

using Microsoft::WRL::ComPtr;

std::vector<ComPtr<IMFActivate>> FindEncoders(const MediaFoundation& mf, const GUID& category, const GUID& majorType,
                                              const GUID& inputSubtype, const GUID& outputSubtype) {
    const MFT_REGISTER_TYPE_INFO input{majorType, inputSubtype};
    const MFT_REGISTER_TYPE_INFO output{majorType, outputSubtype};
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    const UINT32 flags =
        MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER;
    std::vector<ComPtr<IMFActivate>> encoders;
    if (FAILED(mf.TransformEnum(category, flags, &input, &output, &found, &count)) || !found) return encoders;
    for (UINT32 i = 0; i < count; ++i) {
        encoders.emplace_back(found[i]);
        found[i]->Release();
    }
    CoTaskMemFree(found);
    return encoders;
}

ActivatedTransform::ActivatedTransform(ComPtr<IMFActivate> activate) : activate_(std::move(activate)) {
    if (FAILED(activate_->ActivateObject(IID_PPV_ARGS(&transform_)))) transform_.Reset();
}

ActivatedTransform::~ActivatedTransform() {
    if (!activate_) return;
    transform_.Reset();
    activate_->ShutdownObject();
}

}  // namespace tolvi::mf
