#pragma once
// The forms' error type: an exception that carries the text the user sees. Handlers raise it;
// the dispatch guard (guard.h) shows it in the application's error box.
#include <exception>
#include <optional>
#include <string>

#include "format.h"

namespace forms {

class Error : public std::exception {
public:
    explicit Error(std::wstring text) : text_(std::move(text)) {}
    const std::wstring& Text() const noexcept { return text_; }
    const char* what() const noexcept override { return "forms::Error"; }

private:
    std::wstring text_;
};

// The text the error box shows for an error that is no forms::Error. A library the program uses
// may raise an error type of its own that carries the text the user sees; the program names a
// reader that gives that text (nothing for an error it does not know). Without a reader, and for
// an error the reader does not know, the box shows what() read as UTF-8.
using ErrorTextReader = std::optional<std::wstring> (*)(const std::exception& error);
void SetErrorTextReader(ErrorTextReader reader);
std::wstring TextOfError(const std::exception& error);

// Converts UTF-8 text (such as std::exception::what()) to UTF-16.
std::wstring WidenUtf8(const char* text);

}  // namespace forms
