// Writes an AVI past the first RIFF's 1 GB (picture and sound, 30 frames a second) through
// the stand-ins' recording core straight to a file and prints how fast it went, and what
// the AVI checker is to find in it (run_avi_large.sh then reads it whole).
//
// Usage: standins_avi_bench.exe <folder> [megabytes] [WIDTHxHEIGHT]   (default 1200, 640x480)
// A small picture makes many chunks: 1400 MB of 32x24 pictures (about 5 GB with their sound)
// take more than the 1024 standard indexes a super index held before it was sized for the
// file's length.
#include "avi_streams.h"
#include "media/avi/recording.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvi;

namespace {

std::int32_t pictureWidth = 640;
std::int32_t pictureHeight = 480;
constexpr std::int64_t kFrame = 333'333;
constexpr std::uint32_t kSoundRate = 44100;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: standins_avi_bench <folder> [megabytes] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const std::uint64_t megabytes = argc > 2 ? std::wcstoull(argv[2], nullptr, 10) : 1200;
    if (argc > 3 &&
        (swscanf_s(argv[3], L"%dx%d", &pictureWidth, &pictureHeight) != 2 || pictureWidth <= 0 || pictureHeight <= 0)) {
        std::fprintf(stderr, "picture size as WIDTHxHEIGHT\n");
        return 2;
    }
    const std::size_t frameSize = std::size_t(pictureWidth) * std::size_t(pictureHeight) * 3;
    const int frames = int(megabytes * 1'000'000 / frameSize);
    const std::size_t soundPerFrame = kSoundRate * 4 / 30;  // a buffer a frame, as drivers give 33 ms

    avi::File file;
    const std::wstring path = folder + L"\\large.avi";
    if (FAILED(file.Open(path, avi::File::Mode::Replace))) {
        std::fprintf(stderr, "cannot create the file\n");
        return 1;
    }
    avi::FileSink sink(file);
    std::vector<std::uint8_t> frame(frameSize);
    std::vector<std::uint8_t> buffer(soundPerFrame, 0);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    avi::Recording recording(sink,
                             {test::VideoStream(pictureWidth, pictureHeight, kFrame), test::PcmStream(kSoundRate, 2)});
    for (int n = 0; n < frames; ++n) {
        std::fill(frame.begin(), frame.end(), std::uint8_t(16 + n % 200));
        recording.Receive(0, n * kFrame, frame, true);
        recording.Receive(1, std::nullopt, buffer, true);
    }
    recording.Finish();
    file.Close();
    QueryPerformanceCounter(&end);

    const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    const double size = double(recording.Writer().FileSize());
    std::printf("frames written:      %d (%.1f s of picture)\n", frames, frames / 30.0);
    std::printf("file size:           %.1f MB in %zu RIFF segments\n", size / 1e6, recording.Writer().RiffCount());
    std::printf("chunks:              %llu picture, %llu sound (%llu standard indexes of 512 a stream)\n",
                static_cast<unsigned long long>(recording.Writer().ChunkCount(0)),
                static_cast<unsigned long long>(recording.Writer().ChunkCount(1)),
                static_cast<unsigned long long>((recording.Writer().ChunkCount(0) + 511) / 512));
    std::printf("time:                %.2f s\n", seconds);
    std::printf("throughput:          %.1f MB/s (%.0f frames/s, %.1fx real time)\n", size / 1e6 / seconds,
                frames / seconds, frames / 30.0 / seconds);

    // What the AVI checker is to find, for the script that reads the file.
    std::printf("check: --byte-numbers 0-%d --audio-samples %llu\n", frames - 1,
                static_cast<unsigned long long>(std::uint64_t(frames) * soundPerFrame / 4));
    return 0;
}
