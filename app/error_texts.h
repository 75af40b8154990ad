#pragma once
// The errors that the capture components and the program's own filters and formats raise carry
// the text the user sees; the error box shows that text (the forms are told of this reader by
// TMainForm, forms::SetErrorTextReader).
#include <exception>
#include <optional>
#include <string>

namespace app {

// The text of the capture components' and the own filters' error (filterkit::Error, which
// capture::Error and tolvi::media::Error name); nothing for any other error.
std::optional<std::wstring> LayerErrorText(const std::exception& error);

}  // namespace app
