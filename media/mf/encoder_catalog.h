// The system's encoder transforms for one conversion, in the order Windows ranks them
// (MFTEnumEx with MFT_ENUM_FLAG_SORTANDFILTER: hardware first, then by merit and the user's
// preferences), and one of them made into a transform.
#pragma once
#include <wrl/client.h>

#include <vector>

#include "media/mf/media_foundation.h"

namespace tolvi::mf {

std::vector<Microsoft::WRL::ComPtr<IMFActivate>> FindEncoders(const MediaFoundation& mf, const GUID& category,
                                                              const GUID& majorType, const GUID& inputSubtype,
                                                              const GUID& outputSubtype);

// A transform made from its activation object, shut down (IMFActivate::ShutdownObject, which
// hardware transforms need) when the object goes.
class ActivatedTransform {
public:
    ActivatedTransform() = default;
    explicit ActivatedTransform(Microsoft::WRL::ComPtr<IMFActivate> activate);  // Get() null on failure
    ~ActivatedTransform();
    ActivatedTransform(ActivatedTransform&& other) noexcept = default;
    ActivatedTransform& operator=(ActivatedTransform&&) = delete;
    ActivatedTransform(const ActivatedTransform&) = delete;
    ActivatedTransform& operator=(const ActivatedTransform&) = delete;
    const Microsoft::WRL::ComPtr<IMFTransform>& Get() const { return transform_; }

private:
    Microsoft::WRL::ComPtr<IMFActivate> activate_;
    Microsoft::WRL::ComPtr<IMFTransform> transform_;
};

}  // namespace tolvi::mf
