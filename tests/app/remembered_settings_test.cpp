#include <gtest/gtest.h>

#include <string>

#include "app/remembered_settings.h"

namespace {

using app::RememberedSettings;

RememberedSettings Everything() {
    RememberedSettings settings;
    settings.Camera = L"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\{4C1E7A10-0D3F-4E36-9E60-3B58D5C1F0A1}";
    settings.PictureFormat = L"RGB24 320x240, 24 bits";
    settings.Microphone = L"";  // "<none>"
    settings.SoundFormat = L"PCM 44100 Hz, 16 bits, stereo";
    settings.InputLine = L"Line In";
    settings.Compression = app::kMjpegCompression;
    settings.Place = app::WindowPlace{-1280, -20, 648, 546};
    settings.Level = app::WindowLevel::Front;
    settings.Transparency = 80;
    settings.CompactView = true;
    settings.Shape = app::ShapeSetting::Circle;
    settings.Mirror = true;
    settings.Rotation = 270;
    settings.VerticalFlip = false;
    return settings;
}

std::optional<RememberedSettings> Read(const std::string& text) {
    const auto values = forms::SettingValues::Parse(text);
    if (!values) return std::nullopt;
    return app::FromSettingValues(*values);
}

TEST(RememberedSettings, ComeBackAsTheyWereThroughTheFilesText) {
    const RememberedSettings settings = Everything();
    const auto values = forms::SettingValues::Parse(app::ToSettingValues(settings).Text());
    ASSERT_TRUE(values);
    EXPECT_EQ(app::FromSettingValues(*values), settings);

    // Nothing remembered yet (a portable copy's empty file): every setting as without a file.
    EXPECT_EQ(Read(""), RememberedSettings{});
    // A key of another program version is left alone.
    EXPECT_EQ(Read("Version=1\r\nMirror=1\r\nMeterColour=green\r\n")->Mirror, true);
}

TEST(RememberedSettings, RefuseTheWholeFileForOneValueOutOfRange) {
    const char* cases[] = {
        "Version=2",
        "Version=one",
        "Transparency=50",
        "Transparency=-20",
        "Rotation=45",
        "Rotation=360",
        "VerticalFlip=2",
        "Mirror=yes",
        "CompactView=-1",
        "Level=Behind",
        "Level=front",
        "Shape=Triangle",
        "Camera=",
        "PictureFormat=",
        "Left=0\nTop=0\nWidth=0\nHeight=500",
        "Left=40000\nTop=0\nWidth=648\nHeight=546",
        "Left=0\nTop=-40000\nWidth=648\nHeight=546",
        "Left=0\nTop=0\nWidth=648",  // a place is all four or none
    };
    for (const char* line : cases) {
        const std::string text = std::string("Version=1\nMirror=1\n") + line + "\n";
        EXPECT_FALSE(Read(text)) << line;
    }
    EXPECT_FALSE(Read("Camera=" + std::string(4096, 'a') + "\n")) << "a text longer than any device's path";
}

}  // namespace
