// The virtual devices as data: named sets of cameras and microphones, each device with its
// pins in order and each pin with its formats or line flags. The filter builds a device
// from its row; the registration tool registers a set's rows in the device categories.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::devices {

enum class DeviceKind { Camera, Microphone };

enum class PinKind {
    VideoCapture,  // output, PIN_CATEGORY_CAPTURE, camera formats
    VideoPreview,  // output, PIN_CATEGORY_PREVIEW, camera formats
    VideoInput,    // input (an analog video input, as capture cards have); never connects
    AudioCapture,  // output, PIN_CATEGORY_CAPTURE, PCM formats
    AudioLine,     // input line of a sound card ("Microphone", "Line In", ...)
};

// CameraLarge: the camera's formats, then RGB24 1280 x 720, MJPG 640 x 480 and 1280 x 720, RGB24
// and MJPG 1920 x 1080 (the default and the sensor set's camera).
// CameraHuge: RGB24 640 x 480, then formats whose frames no program can hold (16 GB, and a
// height of INT_MIN), then RGB24 320 x 240; never delivered in those two.
// CameraMany: 1100 formats, RGB24 640 x 480 first, then RGB24 of growing widths.
enum class FormatList { None, Camera, CameraLarge, CameraHuge, CameraMany, Microphone, MicrophoneAlternate };

struct PinRow {
    PinKind kind;
    std::wstring name;
    FormatList formats = FormatList::None;
    bool line_enabled = false;  // AudioLine: initial enable flag
    bool has_mixer = true;      // AudioLine: offers IAMAudioInputMixer
};

struct DeviceRow {
    DeviceKind kind;
    std::wstring name;            // the friendly name the enumerator lists
    std::vector<PinRow> pins;     // in the order EnumPins gives them
    bool binds = true;            // false: registered with a class that cannot be created
    bool sensor_picture = false;  // Camera: the test picture with a sensor's detail and noise
};

struct FixtureSet {
    std::wstring name;
    std::wstring description;
    std::vector<DeviceRow> devices;  // in the order the enumerator lists them per category
};

const std::vector<FixtureSet>& FixtureSets();
const FixtureSet* FindFixtureSet(std::wstring_view name);

struct VideoFormat {
    GUID subtype;
    LONG width;
    LONG height;
    WORD bit_count;
};
struct AudioFormat {
    DWORD samples_per_sec;
    WORD bits_per_sample;
    WORD channels;
};

// A range of PCM formats: channels and bits per sample (in steps of 8) between the bounds,
// sample rates from min_rate to max_rate in steps of rate_step.
struct AudioRange {
    static constexpr WORD kBitsGranularity = 8;
    WORD min_channels;
    WORD max_channels;
    WORD min_bits;
    WORD max_bits;
    DWORD min_rate;
    DWORD max_rate;
    DWORD rate_step;
    bool Contains(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) const;
};

constexpr LONGLONG kFramesPerSecond = 30;
constexpr double kToneFrequency = 1000.0;  // Hz, the microphones' sine tone

std::span<const VideoFormat> VideoFormats(FormatList list);
std::span<const AudioFormat> AudioFormats(FormatList list);
// The formats a microphone pin accepts.
AudioRange AudioFormatRange(FormatList list);
// What its stream caps say, for every format listed: the default microphone answers as Windows'
// audio capture filter does (1 to 2 channels, 8 to 16 bits, 11025 to 44100 Hz in steps of
// 11025), narrower than what it accepts; the 48 kHz card gives its own range.
AudioRange AudioCapsRange(FormatList list);

}  // namespace tolvi::devices
