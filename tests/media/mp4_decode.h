#pragma once
// ffmpeg and ffprobe on a file the MP4 tests wrote, run from Wine (tests/support/unix_tool.h).
#include <string>
#include <vector>

#include "avi_output_folder.h"
#include "mp4_clip.h"
#include "unix_tool.h"

namespace mp4_test {

inline std::wstring OutputPath(const std::string& name) {
    return AviOutputFolder(L"tolvi-mp4") + L"\\" + std::wstring(name.begin(), name.end());
}

struct Decoded {
    tolvi::test::UnixResult Run;
    std::vector<std::uint8_t> Video;  // NV12 pictures one after the other
    std::vector<std::uint8_t> Sound;  // interleaved 16-bit samples
};

// Decodes the file's picture (to NV12) and sound (to 16-bit samples), each where it has one;
// what ffmpeg could not decode is left out. `readAsPlayed`: ffmpeg reads the fragments as it
// plays them (-fflags +ignidx) instead of all of them as it opens the file.
inline Decoded Decode(const std::wstring& path, bool video = true, bool sound = true, bool readAsPlayed = false) {
    const std::wstring videoPath = path + L".nv12";
    const std::wstring soundPath = path + L".s16";
    DeleteFileW(videoPath.c_str());
    DeleteFileW(soundPath.c_str());
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    if (readAsPlayed) argv.insert(argv.end(), {"-fflags", "+ignidx"});
    argv.insert(argv.end(), {"-i", tolvi::test::UnixPathOf(path)});
    if (video)
        argv.insert(argv.end(),
                    {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "nv12", tolvi::test::UnixPathOf(videoPath)});
    if (sound) argv.insert(argv.end(), {"-map", "0:a", "-f", "s16le", tolvi::test::UnixPathOf(soundPath)});
    Decoded decoded{tolvi::test::RunUnix(argv), {}, {}};
    decoded.Video = ReadFile(videoPath);
    decoded.Sound = ReadFile(soundPath);
    return decoded;
}

// ffprobe's entries (-show_entries) for the file's streams, one "key=value|..." line a stream.
inline tolvi::test::UnixResult Probe(const std::wstring& path, const std::string& entries) {
    return tolvi::test::RunUnix({"ffprobe", "-v", "error", "-count_frames", "-show_entries", entries, "-of",
                                 "compact=p=0", tolvi::test::UnixPathOf(path)});
}

}  // namespace mp4_test
