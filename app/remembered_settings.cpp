#include "remembered_settings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace app {

namespace {

// The file's format; a file of another version is not read.
constexpr int kVersion = 1;
// The longest text a setting holds (a device's path is some hundred characters).
constexpr size_t kMaxTextLength = 2048;
// Window coordinates as Windows keeps them.
constexpr int kMinCoordinate = SHRT_MIN, kMaxCoordinate = SHRT_MAX;

constexpr std::array kTransparencies = {0, 20, 40, 60, 80, 90, 95};
constexpr std::array kRotations = {0, 90, 180, 270};

template <class Enum, size_t Count>
using Names = std::array<std::pair<Enum, const wchar_t*>, Count>;

constexpr Names<WindowLevel, 3> kLevelNames = {{
    {WindowLevel::Desktop, L"Desktop"},
    {WindowLevel::Standard, L"Standard"},
    {WindowLevel::Front, L"Front"},
}};
constexpr Names<ShapeSetting, 3> kShapeNames = {{
    {ShapeSetting::Rectangle, L"Rectangle"},
    {ShapeSetting::Rounded, L"Rounded"},
    {ShapeSetting::Circle, L"Circle"},
}};

template <class Enum, size_t Count>
const wchar_t* NameOf(const Names<Enum, Count>& names, Enum value) {
    for (const auto& [each, name] : names)
        if (each == value) return name;
    return names.front().second;
}

// Reads one setting: a missing key leaves the field empty, a value out of range makes the whole
// reading fail.
class Reader {
public:
    explicit Reader(const forms::SettingValues& values) : values_(values) {}
    bool Failed() const { return failed_; }

    void Text(const wchar_t* key, std::optional<std::wstring>& field, bool mayBeEmpty = false) {
        auto text = values_.Text(key);
        if (!text) return;
        if ((!mayBeEmpty && text->empty()) || text->size() > kMaxTextLength) return Fail();
        field = std::move(*text);
    }
    void Integer(const wchar_t* key, std::optional<int>& field, int least, int most) {
        if (!values_.Has(key)) return;
        if (!(field = values_.Integer(key, least, most))) Fail();
    }
    template <size_t Count>
    void OneOf(const wchar_t* key, std::optional<int>& field, const std::array<int, Count>& allowed) {
        Integer(key, field, INT_MIN, INT_MAX);
        if (field && std::find(allowed.begin(), allowed.end(), *field) == allowed.end()) Fail();
    }
    void Flag(const wchar_t* key, std::optional<bool>& field) {
        std::optional<int> value;
        Integer(key, value, 0, 1);
        if (value) field = *value == 1;
    }
    template <class Enum, size_t Count>
    void Named(const wchar_t* key, std::optional<Enum>& field, const Names<Enum, Count>& names) {
        const auto text = values_.Text(key);
        if (!text) return;
        for (const auto& [value, name] : names)
            if (*text == name) {
                field = value;
                return;
            }
        Fail();
    }
    void Place(std::optional<WindowPlace>& field) {
        const wchar_t* keys[] = {L"Left", L"Top", L"Width", L"Height"};
        const int present = static_cast<int>(
            std::count_if(std::begin(keys), std::end(keys), [this](const wchar_t* key) { return values_.Has(key); }));
        if (present == 0) return;
        if (present != 4) return Fail();  // a place is all four or none
        std::optional<int> left, top, width, height;
        Integer(L"Left", left, kMinCoordinate, kMaxCoordinate);
        Integer(L"Top", top, kMinCoordinate, kMaxCoordinate);
        Integer(L"Width", width, 1, kMaxCoordinate);
        Integer(L"Height", height, 1, kMaxCoordinate);
        if (!failed_) field = WindowPlace{*left, *top, *width, *height};
    }

private:
    void Fail() { failed_ = true; }

    const forms::SettingValues& values_;
    bool failed_ = false;
};

}  // namespace

forms::SettingValues ToSettingValues(const RememberedSettings& settings) {
    forms::SettingValues values;
    values.Set(L"Version", kVersion);
    const auto text = [&values](const wchar_t* key, const std::optional<std::wstring>& field) {
        if (field) values.Set(key, *field);
    };
    const auto flag = [&values](const wchar_t* key, const std::optional<bool>& field) {
        if (field) values.Set(key, *field ? 1 : 0);
    };
    text(L"Camera", settings.Camera);
    text(L"PictureFormat", settings.PictureFormat);
    text(L"Microphone", settings.Microphone);
    text(L"SoundFormat", settings.SoundFormat);
    text(L"InputLine", settings.InputLine);
    text(L"Compression", settings.Compression);
    if (settings.Place) {
        values.Set(L"Left", settings.Place->Left);
        values.Set(L"Top", settings.Place->Top);
        values.Set(L"Width", settings.Place->Width);
        values.Set(L"Height", settings.Place->Height);
    }
    if (settings.Level) values.Set(L"Level", NameOf(kLevelNames, *settings.Level));
    if (settings.Transparency) values.Set(L"Transparency", *settings.Transparency);
    flag(L"CompactView", settings.CompactView);
    if (settings.Shape) values.Set(L"Shape", NameOf(kShapeNames, *settings.Shape));
    flag(L"Mirror", settings.Mirror);
    if (settings.Rotation) values.Set(L"Rotation", *settings.Rotation);
    flag(L"VerticalFlip", settings.VerticalFlip);
    return values;
}

std::optional<RememberedSettings> FromSettingValues(const forms::SettingValues& values) {
    Reader read(values);
    std::optional<int> version;
    read.Integer(L"Version", version, kVersion, kVersion);
    RememberedSettings settings;
    read.Text(L"Camera", settings.Camera);
    read.Text(L"PictureFormat", settings.PictureFormat);
    read.Text(L"Microphone", settings.Microphone, true);
    read.Text(L"SoundFormat", settings.SoundFormat);
    read.Text(L"InputLine", settings.InputLine);
    read.Text(L"Compression", settings.Compression);
    read.Place(settings.Place);
    read.Named(L"Level", settings.Level, kLevelNames);
    read.OneOf(L"Transparency", settings.Transparency, kTransparencies);
    read.Flag(L"CompactView", settings.CompactView);
    read.Named(L"Shape", settings.Shape, kShapeNames);
    read.Flag(L"Mirror", settings.Mirror);
    read.OneOf(L"Rotation", settings.Rotation, kRotations);
    read.Flag(L"VerticalFlip", settings.VerticalFlip);
    if (read.Failed()) return std::nullopt;
    return settings;
}

}  // namespace app
