#include "tolvi_devices/fixture_sets.h"

#include <uuids.h>

#include <limits>

namespace tolvi::devices {
namespace {

// Webcams list their formats largest first, the RGB one at the top: Wine's video renderer
// takes RGB only, so the first format must be RGB to preview there.
const VideoFormat kCameraFormats[] = {
    {MEDIASUBTYPE_RGB24, 640, 480, 24},
    {MEDIASUBTYPE_YUY2, 640, 480, 16},
    {MEDIASUBTYPE_RGB24, 320, 240, 24},
    {MEDIASUBTYPE_RGB32, 160, 120, 32},
};

// The default camera's: the same, then a 1280 x 720 RGB24 format for the figures of a larger
// picture, then MJPG at 640 x 480 and 1280 x 720, as most webcams deliver their larger
// formats, then a camera of today's full HD, RGB24 and MJPG; after the others, so that the
// camera's first format stays the one every start uses and each format keeps its place.
const VideoFormat kCameraLargeFormats[] = {
    {MEDIASUBTYPE_RGB24, 640, 480, 24}, {MEDIASUBTYPE_YUY2, 640, 480, 16},    {MEDIASUBTYPE_RGB24, 320, 240, 24},
    {MEDIASUBTYPE_RGB32, 160, 120, 32}, {MEDIASUBTYPE_RGB24, 1280, 720, 24},  {MEDIASUBTYPE_MJPG, 640, 480, 24},
    {MEDIASUBTYPE_MJPG, 1280, 720, 24}, {MEDIASUBTYPE_RGB24, 1920, 1080, 24}, {MEDIASUBTYPE_MJPG, 1920, 1080, 24},
};

// Sizes a camera's driver could claim and no frame buffer can hold.
const VideoFormat kCameraHugeFormats[] = {
    {MEDIASUBTYPE_RGB24, 640, 480, 24},
    {MEDIASUBTYPE_RGB32, 65536, 65536, 32},
    {MEDIASUBTYPE_RGB24, 640, std::numeric_limits<LONG>::min(), 24},
    {MEDIASUBTYPE_RGB24, 320, 240, 24},
};

// More formats than a program lists (a faulty driver's list): RGB24 640 x 480 first, then
// RGB24 pictures of growing widths.
std::vector<VideoFormat> ManyCameraFormats() {
    std::vector<VideoFormat> formats{{MEDIASUBTYPE_RGB24, 640, 480, 24}};
    for (LONG i = 1; i < 1100; ++i) formats.push_back({MEDIASUBTYPE_RGB24, 160 + 2 * i, 120, 24});
    return formats;
}

// A sound card of the 44.1 kHz family and one of the 48 kHz family: the formats listed are a
// few points of the range each accepts, which is what Windows' audio capture takes from any
// sound card: every rate from 8000 to 48000 Hz, mono or stereo, 8 or 16 bits.
const AudioFormat kMicrophoneFormats[] = {
    {44100, 16, 2},
    {22050, 16, 1},
    {11025, 8, 1},
};
constexpr AudioRange kSoundCardRange{1, 2, 8, 16, 8000, 48000, 1};
// What Windows' audio capture filter puts in its stream caps, whatever the card takes: the
// classic rates 11025, 22050, 33075 and 44100 Hz, mono or stereo, 8 or 16 bits.
constexpr AudioRange kAudioCaptureCapsRange{1, 2, 8, 16, 11025, 44100, 11025};

const AudioFormat kMicrophoneAlternateFormats[] = {
    {48000, 16, 2},
    {16000, 8, 1},
};

PinRow Capture() { return {PinKind::VideoCapture, L"Capture", FormatList::Camera}; }
PinRow Preview() { return {PinKind::VideoPreview, L"Preview", FormatList::Camera}; }
PinRow AudioOut(const wchar_t* name = L"Capture", FormatList list = FormatList::Microphone) {
    return {PinKind::AudioCapture, name, list};
}
PinRow Line(const wchar_t* name, bool on, bool mixer = true) {
    return {PinKind::AudioLine, name, FormatList::None, on, mixer};
}

DeviceRow Camera(std::wstring name, FormatList formats = FormatList::Camera) {
    return {DeviceKind::Camera, std::move(name), {{PinKind::VideoCapture, L"Capture", formats}}};
}

// The default camera's formats, its picture with the fine detail and the noise of a real
// sensor, so that what a compressor makes of it is the size it would be from a real camera.
DeviceRow SensorCamera(std::wstring name) {
    DeviceRow row = Camera(std::move(name), FormatList::CameraLarge);
    row.sensor_picture = true;
    return row;
}

DeviceRow Microphone(std::wstring name, bool mic, bool line, bool cd) {
    return {DeviceKind::Microphone,
            std::move(name),
            {AudioOut(), Line(L"Microphone", mic), Line(L"Line In", line), Line(L"CD Player", cd)}};
}

std::wstring LongCameraName() {
    std::wstring name = L"Tolvi Camera With A Very Long Name";
    for (int i = 1; name.size() < 300; ++i) name += L" part " + std::to_wstring(i);
    return name;  // 300 characters: beyond the 255 a name may keep
}

std::vector<FixtureSet> MakeSets() {
    std::vector<FixtureSet> sets;
    sets.push_back({L"default",
                    L"one camera and one microphone (Microphone line on)",
                    {Camera(L"Tolvi Virtual Camera", FormatList::CameraLarge),
                     Microphone(L"Tolvi Virtual Microphone", true, false, false)}});
    sets.push_back(
        {L"sensor",
         L"one camera whose picture has a real sensor's detail and noise, and one microphone",
         {SensorCamera(L"Tolvi Sensor Camera"), Microphone(L"Tolvi Virtual Microphone", true, false, false)}});
    sets.push_back(
        {L"two-cameras-one-mic",
         L"two cameras and one microphone",
         {Camera(L"Tolvi Camera A"), Camera(L"Tolvi Camera B"), Microphone(L"Tolvi Microphone", true, false, false)}});
    sets.push_back({L"none", L"no camera and no microphone", {}});
    sets.push_back({L"camera-input-first",
                    L"a camera whose first pin is an input pin",
                    {{DeviceKind::Camera, L"Tolvi Capture Card", {{PinKind::VideoInput, L"Video In"}, Capture()}}}});
    sets.push_back({L"camera-preview-capture",
                    L"a camera with a preview and a capture pin",
                    {{DeviceKind::Camera, L"Tolvi Camera Preview+Capture", {Capture(), Preview()}}}});
    sets.push_back({L"mic-second-line-on",
                    L"a camera and a microphone with three lines, the second on",
                    {Camera(L"Tolvi Camera"), Microphone(L"Tolvi Microphone", false, true, false)}});
    sets.push_back({L"mic-all-lines-off",
                    L"a camera and a microphone whose three lines are off",
                    {Camera(L"Tolvi Camera"), Microphone(L"Tolvi Microphone", false, false, false)}});
    sets.push_back({L"mic-two-lines-on",
                    L"a camera and a microphone with the first two lines on",
                    {Camera(L"Tolvi Camera"), Microphone(L"Tolvi Microphone", true, true, false)}});
    sets.push_back({L"mic-no-inputs",
                    L"a camera and a microphone without input pins",
                    {Camera(L"Tolvi Camera"), {DeviceKind::Microphone, L"Tolvi Microphone", {AudioOut()}}}});
    sets.push_back({L"mic-two-outputs",
                    L"a camera and a microphone with two output pins of different formats",
                    {Camera(L"Tolvi Camera"),
                     {DeviceKind::Microphone,
                      L"Tolvi Microphone",
                      {AudioOut(L"Capture"), AudioOut(L"Capture 2", FormatList::MicrophoneAlternate),
                       Line(L"Microphone", true)}}}});
    sets.push_back(
        {L"mic-line-without-mixer",
         L"a camera and a microphone whose second line lacks IAMAudioInputMixer",
         {Camera(L"Tolvi Camera"),
          {DeviceKind::Microphone,
           L"Tolvi Microphone",
           {AudioOut(), Line(L"Microphone", true), Line(L"Line In", false, false), Line(L"CD Player", false)}}}});
    sets.push_back({L"camera-fails-to-bind",
                    L"a camera that cannot be bound, then one that can",
                    {{DeviceKind::Camera, L"Tolvi Broken Camera", {Capture()}, false}, Camera(L"Tolvi Camera")}});
    sets.push_back(
        {L"mic-fails-to-bind",
         L"a camera and a microphone that cannot be bound",
         {Camera(L"Tolvi Camera"),
          {DeviceKind::Microphone, L"Tolvi Broken Microphone", {AudioOut(), Line(L"Microphone", true)}, false}}});
    sets.push_back({L"camera-long-name", L"a camera with a 300-character friendly name", {Camera(LongCameraName())}});
    sets.push_back({L"camera-huge-formats",
                    L"a camera that also lists formats whose frames cannot be held",
                    {Camera(L"Tolvi Huge Camera", FormatList::CameraHuge)}});
    sets.push_back({L"camera-many-formats",
                    L"a camera that lists 1100 formats",
                    {Camera(L"Tolvi Camera Of Many Formats", FormatList::CameraMany)}});
    sets.push_back({L"cameras-same-name",
                    L"two cameras with the same friendly name",
                    {Camera(L"Tolvi Twin Camera"), Camera(L"Tolvi Twin Camera")}});
    return sets;
}

}  // namespace

const std::vector<FixtureSet>& FixtureSets() {
    static const std::vector<FixtureSet> sets = MakeSets();
    return sets;
}

const FixtureSet* FindFixtureSet(std::wstring_view name) {
    for (const auto& set : FixtureSets())
        if (set.name == name) return &set;
    return nullptr;
}

std::span<const VideoFormat> VideoFormats(FormatList list) {
    if (list == FormatList::Camera) return kCameraFormats;
    if (list == FormatList::CameraLarge) return kCameraLargeFormats;
    if (list == FormatList::CameraHuge) return kCameraHugeFormats;
    if (list == FormatList::CameraMany) {
        static const std::vector<VideoFormat> many = ManyCameraFormats();
        return many;
    }
    return {};
}

std::span<const AudioFormat> AudioFormats(FormatList list) {
    if (list == FormatList::Microphone) return kMicrophoneFormats;
    if (list == FormatList::MicrophoneAlternate) return kMicrophoneAlternateFormats;
    return {};
}

AudioRange AudioFormatRange(FormatList) { return kSoundCardRange; }

AudioRange AudioCapsRange(FormatList list) {
    return list == FormatList::Microphone ? kAudioCaptureCapsRange : kSoundCardRange;
}

bool AudioRange::Contains(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) const {
    return channels >= min_channels && channels <= max_channels && bitsPerSample >= min_bits &&
           bitsPerSample <= max_bits && (bitsPerSample - min_bits) % kBitsGranularity == 0 &&
           samplesPerSec >= min_rate && samplesPerSec <= max_rate && (samplesPerSec - min_rate) % rate_step == 0;
}

}  // namespace tolvi::devices
