#include "format.h"

#include <algorithm>

#include "error.h"

namespace forms::format_detail {

namespace {

struct Conversion {
    bool leftJustify = false;
    bool zeroPad = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    wchar_t type = 0;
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
            conversion.leftJustify = true;
        else if (format[at] == L'0')
            conversion.zeroPad = true;
        else
            break;
    }
    conversion.width = ReadNumber(format, at);
    if (at < format.size() && format[at] == L'.') {
        ++at;
        conversion.hasPrecision = true;
        conversion.precision = ReadNumber(format, at);
    }
    while (at < format.size() && std::wstring_view(L"hlLqjztI0123456789").find(format[at]) != std::wstring_view::npos)
        ++at;  // length modifiers: the argument's own type gives the width
    if (at == format.size()) Refuse(format, L"a conversion is cut off");
    conversion.type = format[at++];
    return conversion;
}

void Append(std::wstring& out, const Conversion& conversion, std::wstring_view sign, std::wstring body, bool numeric) {
    if (numeric && conversion.hasPrecision && body.size() < conversion.precision)
        body.insert(0, conversion.precision - body.size(), L'0');
    const size_t length = sign.size() + body.size();
    const size_t padding = conversion.width > length ? conversion.width - length : 0;
    if (conversion.leftJustify) {
        out.append(sign).append(body).append(padding, L' ');
    } else if (conversion.zeroPad && numeric && !conversion.hasPrecision) {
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
        const bool integer = argument.kind == Argument::Kind::Signed || argument.kind == Argument::Kind::Unsigned;
        switch (conversion.type) {
            case L'd':
            case L'i':
                if (!integer) Refuse(format, L"%d needs an integer");
                if (argument.kind == Argument::Kind::Signed && argument.signedValue < 0)
                    Append(out, conversion, L"-",
                           Digits(0ull - static_cast<unsigned long long>(argument.signedValue), 10, false), true);
                else
                    Append(out, conversion, L"",
                           Digits(argument.kind == Argument::Kind::Signed
                                      ? static_cast<unsigned long long>(argument.signedValue)
                                      : argument.bits,
                                  10, false),
                           true);
                break;
            case L'u':
            case L'x':
            case L'X':
                if (!integer) Refuse(format, std::wstring(L"%") + conversion.type + L" needs an integer");
                Append(out, conversion, L"",
                       Digits(argument.bits, conversion.type == L'u' ? 10 : 16, conversion.type == L'X'), true);
                break;
            case L'p': {
                if (integer) Refuse(format, L"%p needs a pointer");
                std::wstring digits = Digits(argument.bits, 16, true);
                digits.insert(0, 2 * sizeof(void*) - std::min(digits.size(), 2 * sizeof(void*)), L'0');
                Append(out, conversion, L"", std::move(digits), false);
                break;
            }
            case L's':
            case L'S': {
                if (argument.kind != Argument::Kind::Text) Refuse(format, L"%s needs wide text");
                std::wstring_view text = argument.text;
                if (conversion.hasPrecision) text = text.substr(0, conversion.precision);
                Append(out, conversion, L"", std::wstring(text), false);
                break;
            }
            case L'c':
                if (!integer) Refuse(format, L"%c needs an integer");
                Append(out, conversion, L"", std::wstring(1, static_cast<wchar_t>(argument.bits)), false);
                break;
            default:
                Refuse(format, std::wstring(L"unknown conversion %") + conversion.type);
        }
    }
    if (next != arguments.end()) Refuse(format, L"too many arguments");
    return out;
}

}  // namespace forms::format_detail
