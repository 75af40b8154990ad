// Recording onto a disk that fills (a 1 MB disk mounted by with_small_disk.sh): the graph
// hears of the failed write once, and the file left on the disk is whole, holding the
// chunks written before the failure.
#include "avi_expect.h"
#include "recording_graph.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

using filterkit::ComPtr;

namespace {

std::wstring SmallDisk() {
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TOLVI_SMALL_DISK", folder, MAX_PATH) == 0) return {};
    return folder;
}

std::uint64_t FileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST(FullDisk, RecordingThatFillsTheDiskLeavesAWholeFile) {
    const std::wstring disk = SmallDisk();
    if (disk.empty()) GTEST_SKIP() << "no small disk could be mounted for this run (mounting needs root)";
    const std::wstring path = disk + L"\\full.avi";
    ULARGE_INTEGER free_before{}, total{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &free_before, &total, nullptr));
    constexpr std::size_t kFrameSize = 64 * 48 * 3;
    {
        RecordingGraph g(path);
        // Far more than the disk takes: 300 frames of 9 KB and 10 s of sound.
        g.Add(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, 24, kFrame30), NumberedFrames(300, kFrameSize));
        g.Add(filterkit::MakePcmAudioType(8000, 16, 1), SoundBuffers(100, 1600, 1'000'000));
        auto control = g.Control();
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        for (auto& s : g.sources) EXPECT_EQ(WaitForSingleObject(s->Done(), 20'000), WAIT_OBJECT_0);
        const auto aborted = g.WaitForEvent(EC_ERRORABORT, 5'000);
        ASSERT_TRUE(aborted) << "the full disk was not reported";
        EXPECT_EQ(HRESULT(*aborted), HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << std::hex << *aborted;
        EXPECT_FALSE(g.WaitForEvent(EC_ERRORABORT, 200)) << "reported more than once";
        EXPECT_EQ(control->Stop(), S_OK);
    }
    // Nearly all the disk holds the file: at most a chunk or two and their index room lost.
    const std::uint64_t size = FileSizeOf(path);
    EXPECT_LE(size, free_before.QuadPart);
    EXPECT_GT(size + 2 * kFrameSize + 64 * 1024, free_before.QuadPart);
    // A frame's chunk, its share of the sound and the index entries, past the headers.
    const int frames_at_least = int((free_before.QuadPart - 128 * 1024) / (kFrameSize + 700));
    ExpectAviPasses(path, {"--video", "64x48", "--fps", "30", "--byte-numbers", "0-", "--min-frames",
                           std::to_string(frames_at_least), "--audio-rate", "8000"});
    DeleteFileW(path.c_str());
}

}  // namespace
