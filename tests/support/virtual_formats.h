#pragma once
// Where the virtual devices' formats stand in their lists (devices/README.md): the cameras' first
// output pin lists RGB24 640x480, YUY2 640x480, RGB24 320x240, RGB32 160x120 (the default set's
// camera then RGB24 1280x720, MJPG 640x480, ...); the microphones 44100 Hz stereo, 22050 Hz mono,
// 11025 Hz mono. Every set registers the grey codec among the video compressors.
namespace tolvi::test {

constexpr int kRgb24At640x480 = 0;
constexpr int kYuy2At640x480 = 1;
constexpr int kRgb24At320x240 = 2;
constexpr int kRgb32At160x120 = 3;
constexpr int kMjpgAt640x480 = 5;
constexpr int kPcm22050Mono = 1;
constexpr const wchar_t* kGreyCodec = L"Tolvi Grey Codec";

}  // namespace tolvi::test
