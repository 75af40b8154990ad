#pragma once
// The error that the capture components and the program's own filters and file formats raise:
// the text the user sees and the HRESULT behind it. what() gives the text in UTF-8.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace filterkit {

class Error : public std::runtime_error {
public:
    explicit Error(std::wstring text, HRESULT result = E_FAIL);
    const std::wstring& Text() const noexcept { return text_; }
    HRESULT Result() const noexcept { return result_; }

private:
    std::wstring text_;
    HRESULT result_;
};

// The system's text for an HRESULT (DirectShow's own codes from quartz's table) followed by
// " ($<code in lower-case hexadecimal>).": "Access denied. ($80070005).". Only the code when
// neither has a text for it.
std::wstring ErrorText(HRESULT hr);

}  // namespace filterkit
