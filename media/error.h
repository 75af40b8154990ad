#pragma once
// The error the program's own filters and file formats raise: the text a user can be shown
// and, where a system call failed, its HRESULT. what() gives the text in UTF-8.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace tolvi::media {

class Error : public std::runtime_error {
public:
    explicit Error(std::wstring text, HRESULT result = E_FAIL);
    const std::wstring& Text() const noexcept { return text_; }
    HRESULT Result() const noexcept { return result_; }

private:
    std::wstring text_;
    HRESULT result_;
};

// The system's text for an HRESULT, without its line end; "error 0x..." when it has none.
std::wstring SystemText(HRESULT hr);

// The code in lower-case hexadecimal without leading zeros, as in " ($80070005).".
std::wstring HexCode(HRESULT hr);

}  // namespace tolvi::media
