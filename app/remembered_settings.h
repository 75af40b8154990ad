#pragma once
// What "Remember Settings" keeps between starts, and its form in the settings file
// (forms/setting_values.h). A setting missing from the file is left as a start without settings
// has it; one outside its range makes the whole file unusable, so that a damaged or foreign file
// is set aside rather than half used. Click-through is not kept: a window that ignores the mouse
// from its start looks broken.
#include <optional>
#include <string>

#include "forms/setting_values.h"

namespace app {

struct WindowPlace {
    int Left = 0, Top = 0, Width = 0, Height = 0;  // the window's outer rectangle on the screen
    bool operator==(const WindowPlace&) const = default;
};

enum class WindowLevel { Desktop, Standard, Front };
enum class ShapeSetting { Rectangle, Rounded, Circle };

struct RememberedSettings {
    // The devices by their monikers' display names (a device's path), the formats and the input
    // line by their menu captions. An empty microphone is "<none>".
    std::optional<std::wstring> Camera, PictureFormat;
    std::optional<std::wstring> Microphone, SoundFormat, InputLine;
    // "None", "MJPEG", or an installed compressor's moniker display name.
    std::optional<std::wstring> Compression;
    std::optional<WindowPlace> Place;
    std::optional<WindowLevel> Level;
    std::optional<int> Transparency;  // one of the seven levels' percentages
    std::optional<bool> CompactView, Mirror;
    std::optional<ShapeSetting> Shape;
    std::optional<int> Rotation;  // 0, 90, 180 or 270 degrees
    std::optional<bool> VerticalFlip;

    bool operator==(const RememberedSettings&) const = default;
};

// The compressions that are no installed compressor.
inline constexpr wchar_t kNoCompression[] = L"None";
inline constexpr wchar_t kMjpegCompression[] = L"MJPEG";

// The file's values of settings (the settings present, and the format's version).
forms::SettingValues ToSettingValues(const RememberedSettings& settings);
// The settings of a file's values; nothing when a value lies outside its range or the file is
// of another version. Keys it does not know are left alone.
std::optional<RememberedSettings> FromSettingValues(const forms::SettingValues& values);

}  // namespace app
