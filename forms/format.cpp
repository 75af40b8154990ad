#include "format.h"

#include <algorithm>

#include "error.h"

namespace forms::format_detail {

namespace {

struct Conversion {
    bool LeftJustify = false;
    bool ZeroPad = false;
    size_t Width = 0;
    bool HasPrecision = false;
    size_t Precision = 0;
    wchar_t Type = 0;
};

[[noreturn]] void Refuse(std::wstring_view format, const std::wstring& why) {
    throw Error(L"Cannot format \"" + std::wstring(format) + L"\": " + why);
}

std::wstring Digits(unsigned long long value, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring text;
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return text;
}

size_t ReadNumber(std::wstring_view format, size_t& at) {
    size_t number = 0;
    while (at < format.size() && format[at] >= L'0' && format[at] <= L'9')
        number = std::min<size_t>(number * 10 + static_cast<size_t>(format[at++] - L'0'), 4096);
    return number;
}

// The conversion at format[at] (just after the '%'); at is left after it.
Conversion ReadConversion(std::wstring_view format, size_t& at) {
    Conversion conversion;
    for (; at < format.size(); ++at) {
        if (format[at] == L'-')
            conversion.LeftJustify = true;
        else if (format[at] == L'0')
            conversion.ZeroPad = true;
        else
            break;
    }
    conversion.Width = ReadNumber(format, at);
    if (at < format.size() && format[at] == L'.') {
        ++at;
        conversion.HasPrecision = true;
        conversion.Precision = ReadNumber(format, at);
    }
    while (at < format.size() && std::wstring_view(L"hlLqjztI0123456789").find(format[at]) != std::wstring_view::npos)
        ++at;  // length modifiers: the argument's own type gives the width
    if (at == format.size()) Refuse(format, L"a conversion is cut off");
    conversion.Type = format[at++];
    return conversion;
}

void Append(std::wstring& out, const Conversion& conversion, std::wstring_view sign, std::wstring body, bool numeric) {
    if (numeric && conversion.HasPrecision && body.size() < conversion.Precision)
        body.insert(0, conversion.Precision - body.size(), L'0');
    const size_t length = sign.size() + body.size();
    const size_t padding = conversion.Width > length ? conversion.Width - length : 0;
    if (conversion.LeftJustify) {
        out.append(sign).append(body).append(padding, L' ');
    } else if (conversion.ZeroPad && numeric && !conversion.HasPrecision) {
        out.append(sign).append(padding, L'0').append(body);
    } else {
        out.append(padding, L' ').append(sign).append(body);
    }
}

}  // namespace

std::wstring FormatArguments(std::wstring_view format, std::initializer_list<Argument> arguments) {
    std::wstring out;
    out.reserve(format.size() + 16 * arguments.size());
    const Argument* next = arguments.begin();
    size_t at = 0;
    while (at < format.size()) {
        const size_t percent = format.find(L'%', at);
        out.append(format.substr(at, percent == std::wstring_view::npos ? std::wstring_view::npos : percent - at));
        if (percent == std::wstring_view::npos) break;
        at = percent + 1;
        if (at < format.size() && format[at] == L'%') {
            out += L'%';
            ++at;
            continue;
        }
        const Conversion conversion = ReadConversion(format, at);
        if (next == arguments.end()) Refuse(format, L"too few arguments");
        const Argument& argument = *next++;
        const bool integer = argument.Kind == ArgumentKind::Signed || argument.Kind == ArgumentKind::Unsigned;
        switch (conversion.Type) {
            case L'd':
            case L'i':
                if (!integer) Refuse(format, L"%d needs an integer");
                if (argument.Kind == ArgumentKind::Signed && argument.SignedValue < 0)
                    Append(out, conversion, L"-",
                           Digits(0ull - static_cast<unsigned long long>(argument.SignedValue), 10, false), true);
                else
                    Append(out, conversion, L"",
                           Digits(argument.Kind == ArgumentKind::Signed
                                      ? static_cast<unsigned long long>(argument.SignedValue)
                                      : argument.Bits,
                                  10, false),
                           true);
                break;
            case L'u':
            case L'x':
            case L'X':
                if (!integer) Refuse(format, std::wstring(L"%") + conversion.Type + L" needs an integer");
                Append(out, conversion, L"",
                       Digits(argument.Bits, conversion.Type == L'u' ? 10 : 16, conversion.Type == L'X'), true);
                break;
            case L'p': {
                if (integer) Refuse(format, L"%p needs a pointer");
                std::wstring digits = Digits(argument.Bits, 16, true);
                digits.insert(0, 2 * sizeof(void*) - std::min(digits.size(), 2 * sizeof(void*)), L'0');
                Append(out, conversion, L"", std::move(digits), false);
                break;
            }
            case L's':
            case L'S': {
                if (argument.Kind != ArgumentKind::Text) Refuse(format, L"%s needs wide text");
                std::wstring_view text = argument.Text;
                if (conversion.HasPrecision) text = text.substr(0, conversion.Precision);
                Append(out, conversion, L"", std::wstring(text), false);
                break;
            }
            case L'c':
                if (!integer) Refuse(format, L"%c needs an integer");
                Append(out, conversion, L"", std::wstring(1, static_cast<wchar_t>(argument.Bits)), false);
                break;
            default:
                Refuse(format, std::wstring(L"unknown conversion %") + conversion.Type);
        }
    }
    if (next != arguments.end()) Refuse(format, L"too many arguments");
    return out;
}

}  // namespace forms::format_detail
