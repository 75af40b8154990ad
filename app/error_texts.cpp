#include "error_texts.h"

#include "filterkit/error.h"

namespace app {

std::optional<std::wstring> LayerErrorText(const std::exception& error) {
    if (const auto* layerError = dynamic_cast<const filterkit::Error*>(&error)) return layerError->Text();
    return std::nullopt;
}

}  // namespace app
