// An encoder in use: Media Foundation started, the first of the system's encoders for a
// conversion (in Windows' order) that takes the caller's types, made, driven and shut down
// with the object.
#pragma once
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "media/mf/encoder_catalog.h"
#include "media/mf/media_foundation.h"
#include "media/mf/mft_driver.h"

namespace tolvi::mf {

class EncoderSession {
public:
    // Sets the types on the transform; throws media::Error where it refuses them.
    using Configure = std::function<void(const MediaFoundation&, IMFTransform*)>;

    // Tries the encoders in their order until one takes the types, then starts it. Throws
    // media::Error without Media Foundation, and with `noneTakes` where no encoder takes them.
    EncoderSession(const GUID& category, const GUID& majorType, const GUID& inputSubtype, const GUID& outputSubtype,
                   const Configure& configure, const wchar_t* noneTakes);
    ~EncoderSession();
    EncoderSession(const EncoderSession&) = delete;
    EncoderSession& operator=(const EncoderSession&) = delete;

    MftDriver& Driver() { return *driver_; }
    // The encoder's name as the system lists it (MFT_FRIENDLY_NAME_Attribute); its class where
    // the list gives no name (Wine's gives none).
    const std::wstring& EncoderName() const { return name_; }
    // A sample of a copy of `bytes`. Throws media::Error.
    Microsoft::WRL::ComPtr<IMFSample> MakeSample(std::span<const std::uint8_t> bytes, std::int64_t time,
                                                 std::int64_t duration) const;

private:
    const MediaFoundation& mf_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ActivatedTransform> transform_;
    std::unique_ptr<MftDriver> driver_;  // before the transform it drives is shut down
    std::wstring name_;
};

}  // namespace tolvi::mf
