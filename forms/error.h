#pragma once
// The one error type of the program: an exception that carries the text the user sees.
// Handlers raise it; the dispatch guard (guard.h) shows it in the application's error box.
#include <exception>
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

// Converts UTF-8 text (such as std::exception::what()) to UTF-16.
std::wstring WidenUtf8(const char* text);

}  // namespace forms
