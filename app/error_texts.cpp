#include "error_texts.h"

#include "capture/errors.h"
#include "media/error.h"

std::optional<std::wstring> LayerErrorText(const std::exception& error) {
    if (const auto* captureError = dynamic_cast<const capture::Error*>(&error)) return captureError->Text();
    if (const auto* mediaError = dynamic_cast<const tolvi::media::Error*>(&error)) return mediaError->Text();
    return std::nullopt;
}
