#pragma once
// A program's settings as text: one "Key=value" a line in UTF-8, each key once, in the order they
// were set. Reading is strict, so that a file someone else wrote or a disk damaged is noticed as
// such rather than half used: Parse refuses the whole text, and the typed reads refuse a value
// outside the range the caller gives.
//
// The text: an optional UTF-8 byte order mark, then lines ended by LF or CR LF. A line is blank,
// a comment (its first character other than a space or tab is ';' or '#'), or Key=value, with
// spaces and tabs around the key and the value left out. A key is an ASCII letter followed by
// ASCII letters and digits. In a value, '%' followed by two hexadecimal digits stands for that
// byte: Text() writes '%', control characters and spaces at either end that way, so every value
// comes back as it was set.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {

class SettingValues {
public:
    // The longest text Parse takes; a longer one is no settings text of ours.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    // The values of a text, or nothing when it is none: a line neither blank, a comment nor
    // Key=value, a key that is no key or comes twice, a broken '%' escape, text that is not
    // UTF-8 or holds a NUL or another control character, or more than kMaxTextBytes bytes.
    static std::optional<SettingValues> Parse(std::string_view text);

    // The text Parse reads back as these values, lines ended by CR LF.
    std::string Text() const;

    // Sets a key's value, in place when it is there already, else as the last one. A key that is
    // no key raises forms::Error (keys are the program's own names).
    void Set(std::wstring_view key, std::wstring_view value);
    void Set(std::wstring_view key, int value);

    bool Empty() const { return values_.empty(); }
    bool Has(std::wstring_view key) const { return Find(key) != nullptr; }

    // A key's value; nothing when the key is missing.
    std::optional<std::wstring> Text(std::wstring_view key) const;
    // A key's value as a decimal integer (an optional '-', then digits) within [least, most];
    // nothing when the key is missing, the value is no such integer or lies outside the range.
    std::optional<int> Integer(std::wstring_view key, int least, int most) const;

private:
    const std::wstring* Find(std::wstring_view key) const;

    std::vector<std::pair<std::wstring, std::wstring>> values_;
};

// Whether a text is a key as SettingValues takes it.
bool IsSettingKey(std::wstring_view key);

}  // namespace forms
