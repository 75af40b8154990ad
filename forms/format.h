#pragma once
// Text formatting in the manner of printf, the same on every compiler (the C library's wide
// printf family reads %s as a narrow string on some and as a wide one on others).
//
// Format(L"Time:%d:%d:%d:%d", h, m, s, ms) takes its arguments by type, so a wrong one is
// reported instead of being misread:
//   %d %i        any integer or enumeration, signed as its type is
//   %u %x %X     any integer, as the unsigned value of its own width (an HRESULT shows as 80004005)
//   %p           any pointer, as 2 * sizeof(void*) upper-case hexadecimal digits
//   %s %ls       wide text (const wchar_t*, std::wstring, std::wstring_view); %s and %ls are the
//                same here. Narrow text is refused when the program is compiled: widen it first.
//   %c           an integer as one UTF-16 unit
//   %%           a percent sign
// Flags '-' (left-justify) and '0' (zero padding), a width, and a precision (the most
// characters of a text, the fewest digits of a number) are understood; length modifiers (l, ll,
// h, z, I64...) are accepted and ignored, since the argument's type gives its width. A
// conversion without an argument, an argument left over, an argument of the wrong kind, or an
// unknown conversion raise forms::Error.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace forms {

namespace format_detail {

enum class ArgumentKind { Signed, Unsigned, Pointer, Text };

struct Argument {
    ArgumentKind Kind = ArgumentKind::Signed;
    long long SignedValue = 0;
    unsigned long long Bits = 0;  // the value as unsigned of its own width, or the pointer
    std::wstring_view Text;
};

template <class>
inline constexpr bool kUnsupported = false;

template <class T>
Argument MakeArgument(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_enum_v<V>) {
        return MakeArgument(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (std::is_integral_v<V>) {
        using Unsigned = std::make_unsigned_t<V>;
        if constexpr (std::is_signed_v<V>)
            return {ArgumentKind::Signed, static_cast<long long>(value), static_cast<Unsigned>(value), {}};
        else
            return {ArgumentKind::Unsigned, 0, static_cast<unsigned long long>(value), {}};
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        static_assert(kUnsupported<V>, "narrow text: widen it (forms::WidenUtf8) before formatting");
        return {};
    } else if constexpr (std::is_convertible_v<const V&, std::wstring_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return {ArgumentKind::Text, 0, 0, L"(null)"};
        }
        const std::wstring_view text(value);
        return {ArgumentKind::Text, 0, reinterpret_cast<std::uintptr_t>(text.data()), text};
    } else if constexpr (std::is_pointer_v<V> || std::is_null_pointer_v<V>) {
        return {ArgumentKind::Pointer, 0, reinterpret_cast<std::uintptr_t>(value), {}};
    } else {
        static_assert(kUnsupported<V>, "forms::Format takes integers, pointers and wide text");
        return {};
    }
}

std::wstring FormatArguments(std::wstring_view format, std::initializer_list<Argument> arguments);

}  // namespace format_detail

template <class... Arguments>
std::wstring Format(std::wstring_view format, const Arguments&... arguments) {
    return format_detail::FormatArguments(format, {format_detail::MakeArgument(arguments)...});
}

}  // namespace forms
