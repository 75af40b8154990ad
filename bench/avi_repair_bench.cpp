// Leaves an AVI as a recording killed after `megabytes` leaves it (picture and sound, 30 frames
// a second, through the recording core, never finished: zero sizes in its headers, no index),
// repairs it, and prints how fast both went and what the AVI checker is to find in the copy
// (run_avi_repair_large.sh then reads it whole). Past 4 GB every offset needs its 64 bits.
//
// Usage: avi_repair_bench.exe <folder> [megabytes]   (default 4500)
#include "avi_streams.h"
#include "media/avi/avi_repair.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"
#include "media/avi/recording.h"
#include "media/error.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tolvi;

namespace {

constexpr std::int32_t kWidth = 640;
constexpr std::int32_t kHeight = 480;
constexpr std::int64_t kFrame = 333'333;
constexpr std::uint32_t kSoundRate = 44100;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: avi_repair_bench <folder> [megabytes]\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\killed.avi";
    const std::uint64_t megabytes = argc > 2 ? std::wcstoull(argv[2], nullptr, 10) : 4500;
    const std::size_t frameSize = kWidth * kHeight * 3;
    const int frames = int(megabytes * 1'000'000 / frameSize);
    const std::size_t soundPerFrame = kSoundRate * 4 / 30;

    LARGE_INTEGER start, written, repaired;
    QueryPerformanceCounter(&start);
    std::uint64_t framesOnDisk = 0, blocksOnDisk = 0, size = 0;
    {
        avi::File file;
        if (FAILED(file.Open(path, avi::File::Mode::Replace))) {
            std::fprintf(stderr, "cannot create the file\n");
            return 1;
        }
        avi::FileSink sink(file);
        avi::Recording recording(sink, {test::VideoStream(kWidth, kHeight, kFrame), test::PcmStream(kSoundRate, 2)});
        std::vector<std::uint8_t> frame(frameSize);
        const std::vector<std::uint8_t> buffer(soundPerFrame, 0);
        for (int n = 0; n < frames; ++n) {
            std::fill(frame.begin(), frame.end(), std::uint8_t(16 + n % 200));
            recording.Receive(0, n * kFrame, frame, true);
            recording.Receive(1, std::nullopt, buffer, true);
        }
        // Killed: what is queued is lost, nothing is finished. What was written is on the disk
        // before the repair starts, so that the repair writes to a disk as quiet as the copy
        // the figures are set beside.
        framesOnDisk = recording.Writer().ChunkCount(0);
        blocksOnDisk = recording.Writer().StreamLength(1);
        file.Size(size);
        file.Flush();
    }
    QueryPerformanceCounter(&written);

    // Where the time goes: the walk, up to the first chunk copied; the copy, up to the last
    // chunk written; then the flush of the copy to the disk.
    LARGE_INTEGER copying{}, copied{};
    avi::RepairControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total) {
        if (done >= total) return;  // the end, once flushed
        if (done > total / 11 && copying.QuadPart == 0) QueryPerformanceCounter(&copying);
        QueryPerformanceCounter(&copied);
    };
    avi::RepairResult result;
    try {
        result = avi::RepairAvi(path, control);
    } catch (const media::Error& error) {
        std::fprintf(stderr, "repair failed: %s\n", error.what());
        return 1;
    }
    QueryPerformanceCounter(&repaired);
    if (result.outcome != avi::RepairOutcome::Repaired) {
        std::fprintf(stderr, "the killed file was not repaired (outcome %d)\n", int(result.outcome));
        return 1;
    }
    const double repairSeconds = Seconds(written, repaired);
    std::printf("killed file:         %.1f MB, %llu frames and %llu sound blocks on the disk, written in %.1f s\n",
                double(size) / 1e6, static_cast<unsigned long long>(framesOnDisk),
                static_cast<unsigned long long>(blocksOnDisk), Seconds(start, written));
    std::printf("repaired copy:       %llu frames, %.1f s of picture\n",
                static_cast<unsigned long long>(result.video_frames), result.seconds);
    std::printf("repair time:         %.2f s, the copy flushed\n", repairSeconds);
    std::printf("repair rate:         %.1f MB/s\n", double(size) / 1e6 / repairSeconds);
    std::printf("repair's parts:      walk %.2f s, copy %.2f s, flush %.2f s\n", Seconds(written, copying),
                Seconds(copying, copied), Seconds(copied, repaired));
    if (result.video_frames != framesOnDisk || result.sound_blocks != blocksOnDisk) {
        std::fprintf(stderr, "the copy lost chunks\n");
        return 1;
    }
    std::printf("check: --byte-numbers 0-%llu --audio-samples %llu\n",
                static_cast<unsigned long long>(framesOnDisk - 1), static_cast<unsigned long long>(blocksOnDisk));
    return 0;
}
