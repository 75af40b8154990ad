#include "setting_values.h"

#include <windows.h>

#include <algorithm>
#include <charconv>

#include "error.h"

namespace forms {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Control characters other than the tab, which may stand around a key or a value.
bool IsControlCharacter(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return IsControlCharacter(static_cast<unsigned char>(c)); });
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// UTF-8 to UTF-16; nothing for bytes that are not UTF-8.
std::optional<std::wstring> Widened(std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string Narrowed(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

// A value's bytes with its escapes resolved; nothing for a broken escape or a control character.
std::optional<std::string> Unescaped(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (IsControlCharacter(c)) return std::nullopt;
        if (c != '%') {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigit(value[i + 1]), low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::string Escaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool atEdge = i == 0 || i + 1 == bytes.size();
        if (c < 0x20 || c == 0x7F || c == '%' || (atEdge && c == ' ')) {
            text.push_back('%');
            text.push_back(kHex[c >> 4]);
            text.push_back(kHex[c & 15]);
        } else {
            text.push_back(static_cast<char>(c));
        }
    }
    return text;
}

}  // namespace

bool IsSettingKey(std::wstring_view key) {
    return !key.empty() && IsAsciiLetter(key.front()) &&
           std::all_of(key.begin(), key.end(), [](wchar_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); });
}

std::optional<SettingValues> SettingValues::Parse(std::string_view text) {
    if (text.size() > kMaxTextBytes) return std::nullopt;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    SettingValues values;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            // A comment is still text: the same characters are refused in it as in a value.
            if (HasControlCharacter(line) || !Widened(line)) return std::nullopt;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const auto key = Widened(Trimmed(line.substr(0, equals)));
        if (!key || !IsSettingKey(*key) || values.Has(*key)) return std::nullopt;
        const auto bytes = Unescaped(Trimmed(line.substr(equals + 1)));
        if (!bytes) return std::nullopt;
        auto value = Widened(*bytes);
        if (!value || value->find(L'\0') != std::wstring::npos) return std::nullopt;
        values.values_.emplace_back(std::move(*key), std::move(*value));
    }
    return values;
}

std::string SettingValues::Text() const {
    std::string text;
    for (const auto& [key, value] : values_) {
        text += Narrowed(key);
        text += '=';
        text += Escaped(Narrowed(value));
        text += "\r\n";
    }
    return text;
}

void SettingValues::Set(std::wstring_view key, std::wstring_view value) {
    if (!IsSettingKey(key)) throw Error(L"Not a setting's name: " + std::wstring(key));
    for (auto& [name, old] : values_) {
        if (name == key) {
            old = value;
            return;
        }
    }
    values_.emplace_back(std::wstring(key), std::wstring(value));
}

void SettingValues::Set(std::wstring_view key, int value) { Set(key, std::to_wstring(value)); }

std::optional<std::wstring> SettingValues::Text(std::wstring_view key) const {
    if (const auto* value = Find(key)) return *value;
    return std::nullopt;
}

std::optional<int> SettingValues::Integer(std::wstring_view key, int least, int most) const {
    const auto* value = Find(key);
    if (!value || value->empty()) return std::nullopt;
    std::string digits;
    for (const wchar_t c : *value) {
        if (!IsAsciiDigit(c) && !(c == L'-' && digits.empty())) return std::nullopt;
        digits.push_back(static_cast<char>(c));
    }
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (number < least || number > most) return std::nullopt;
    return number;
}

const std::wstring* SettingValues::Find(std::wstring_view key) const {
    for (const auto& [name, value] : values_)
        if (name == key) return &value;
    return nullptr;
}

}  // namespace forms
