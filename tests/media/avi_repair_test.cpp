// The repair of AVI files that a recording left incomplete: files written through the
// recording core and left as a killed process leaves them (the finishing never done), cut off
// in a chunk, whole, or no AVI at all. The repaired copies are read by the AVI checker.
#include "avi_expect.h"
#include "avi_output_folder.h"
#include "avi_streams.h"
#include "media/avi/avi_repair.h"
#include "media/avi/byte_buffer.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"
#include "media/avi/recording.h"
#include "media/error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tolvi::avi;
using tolvi::test::PcmStream;
using tolvi::test::VideoStream;

namespace {

constexpr std::int64_t kFrame30 = 333'333;
constexpr std::int32_t kWidth = 64, kHeight = 48;
constexpr std::size_t kFrameSize = kWidth * kHeight * 3;

std::wstring PathOf(const std::string& name) {
    return AviOutputFolder(L"tolvi-avi-repair") + L"\\" + std::wstring(name.begin(), name.end()) + L".avi";
}

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What a recording wrote: numbered frames (a third of a second of sound after every tenth
// frame), and what was in the file once the recording stopped writing.
struct Written {
    std::wstring path;
    std::uint64_t frames = 0;  // video chunks in the file
    std::uint64_t sound_blocks = 0;
    std::uint64_t end_of_chunks = 0;  // end of the last chunk written
};

enum class Ending { Killed, Finished };

Written Record(const std::string& name, int frames, Ending ending, RecordingOptions options = {},
               std::uint32_t compression = BI_RGB) {
    Written w{PathOf(name)};
    DeleteFileW(RepairedCopyPath(w.path).c_str());
    File file;
    EXPECT_EQ(file.Open(w.path, File::Mode::Replace), S_OK);
    FileSink sink(file);
    auto recording = std::make_unique<Recording>(
        sink, std::vector{VideoStream(kWidth, kHeight, kFrame30, compression), PcmStream(8000, 1)}, options);
    for (int n = 0; n < frames; ++n) {
        const bool key = compression == BI_RGB || n % 5 == 0;
        recording->Receive(0, n * kFrame30, std::vector<std::uint8_t>(kFrameSize, std::uint8_t(16 + n % 200)), key);
        if (n % 10 == 9) recording->Receive(1, (n - 9) * kFrame30, std::vector<std::uint8_t>(5334, 1), true);
    }
    // A process that dies writes nothing more: what the core has queued is lost, nothing is
    // finished, and the room it kept for its indexes stays as zeros.
    if (ending == Ending::Finished) recording->Finish();
    w.frames = recording->Writer().ChunkCount(0);
    w.sound_blocks = recording->Writer().StreamLength(1);
    w.end_of_chunks = recording->Writer().FileSize();
    file.Close();
    return w;
}

// What a killed recording leaves (zero sizes in the headers, no index; in one RIFF or past it
// in AVIX segments with standard indexes already in the movi lists) is repaired into a copy
// holding every chunk on the disk, with the true counts and every index; the original stays
// as it was.
TEST(AviRepair, RepairsWhatAKilledRecordingLeft) {
    struct Case {
        const char* name;
        int frames;
        std::uint64_t riff_limit;
        std::uint32_t index_interval;
    };
    const Case cases[] = {
        {"killed", 90, 1ull << 30, 512},
        {"killed_in_avix", 200, 300'000, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        options.writer.riff_limit = c.riff_limit;
        options.writer.index_interval = c.index_interval;
        const Written w = Record(c.name, c.frames, Ending::Killed, options);
        ASSERT_GT(w.frames, 30u);
        const auto original = ReadAll(w.path);

        const RepairResult result = RepairAvi(w.path);
        EXPECT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.copy, AviOutputFolder(L"tolvi-avi-repair") + L"\\" +
                                   std::wstring(c.name, c.name + strlen(c.name)) + L" (repaired).avi");
        EXPECT_EQ(result.video_frames, w.frames);
        EXPECT_EQ(result.sound_blocks, w.sound_blocks);
        EXPECT_EQ(ReadAll(w.path), original) << "the original was changed";
        ExpectAviPasses(result.copy,
                        {"--video", "64x48", "--fps", "30", "--byte-numbers", "0-" + std::to_string(w.frames - 1),
                         "--audio-rate", "8000", "--audio-samples", std::to_string(w.sound_blocks)});
    }
}

// A chunk cut off by the end of the file is left out, the chunks before it are kept: in a
// killed recording, and in a finished one cut short (its sizes claiming more than is there).
TEST(AviRepair, LeavesOutAChunkCutOffAtTheEnd) {
    struct Case {
        const char* name;
        Ending ending;
    };
    for (const Case& c : {Case{"cut_killed", Ending::Killed}, Case{"cut_finished", Ending::Finished}}) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        options.writer.riff_limit = 300'000;
        options.writer.index_interval = 16;
        const Written w = Record(c.name, 120, c.ending, options);
        auto bytes = ReadAll(w.path);
        // Inside the last frame written in the middle of the file's chunks (frames and sound
        // chunks are far longer than 100 bytes).
        const std::uint64_t cut = c.ending == Ending::Killed ? w.end_of_chunks - 100 : bytes.size() / 2 + 7;
        bytes.resize(std::size_t(cut));
        WriteAll(w.path, bytes);

        const RepairResult result = RepairAvi(w.path);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_GT(result.bytes_left_out, 0u);
        EXPECT_GT(result.video_frames, c.ending == Ending::Killed ? w.frames - 2 : 30u);
        ExpectAviPasses(result.copy,
                        {"--video", "64x48", "--fps", "30", "--byte-numbers", "0-", "--min-frames",
                         std::to_string(result.video_frames), "--audio-samples", std::to_string(result.sound_blocks)});
    }
}

// Compressed video keeps its key frames where the standard indexes already on the disk name
// them; past the last of them nothing tells, and a frame counts as a key frame.
TEST(AviRepair, KeepsTheKeyFramesTheStandardIndexesName) {
    RecordingOptions options;
    options.writer.index_interval = 10;
    const Written w = Record("killed_compressed", 60, Ending::Killed, options, FourCC("XVID"));
    ASSERT_GE(w.frames, 21u);
    const RepairResult result = RepairAvi(w.path);
    ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
    // A stream's standard index goes into the file as its next chunk follows a full one.
    const std::uint64_t indexed = (w.frames - 1) / 10 * 10;
    std::string keys;
    for (std::uint64_t n = 0; n < w.frames; ++n)
        if (n >= indexed || n % 5 == 0) {
            if (!keys.empty()) keys += ',';
            keys += std::to_string(n);
        }
    ExpectAviPasses(result.copy, {"--codec", "mpeg4", "--packets", std::to_string(w.frames), "--keyframes", keys});
}

// A whole file is said to be whole, and no copy is made.
TEST(AviRepair, SaysAWholeFileIsWhole) {
    RecordingOptions options;
    options.writer.riff_limit = 300'000;
    const Written w = Record("whole", 120, Ending::Finished, options);
    const RepairResult result = RepairAvi(w.path);
    EXPECT_EQ(result.outcome, RepairOutcome::AlreadyWhole);
    EXPECT_FALSE(Exists(RepairedCopyPath(w.path)));
}

// What is no AVI is refused and nothing is written; a file with no chunk to keep, or one that
// cannot be opened, is an error that names it.
TEST(AviRepair, RefusesWhatIsNoAvi) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::string wave("RIFF\x24\0\0\0WAVEfmt ", 16);
    const std::string text = "This is a text file, not a recording.";
    const Case cases[] = {
        {"wave", {wave.begin(), wave.end()}},
        {"text", {text.begin(), text.end()}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = PathOf(c.name);
        WriteAll(path, c.bytes);
        DeleteFileW(RepairedCopyPath(path).c_str());
        EXPECT_EQ(RepairAvi(path).outcome, RepairOutcome::NotAvi);
        EXPECT_FALSE(Exists(RepairedCopyPath(path)));
    }

    const Written headers_only = Record("headers_only", 0, Ending::Killed);
    try {
        RepairAvi(headers_only.path);
        ADD_FAILURE() << "a file without chunks was repaired";
    } catch (const tolvi::media::Error& error) {
        EXPECT_EQ(error.Text(), headers_only.path + L" holds no picture or sound to repair");
    }
    EXPECT_FALSE(Exists(RepairedCopyPath(headers_only.path)));
    EXPECT_THROW(RepairAvi(PathOf("missing")), tolvi::media::Error);
}

// Cancelled on the way, the repair removes its unfinished copy.
TEST(AviRepair, CancelledRemovesTheUnfinishedCopy) {
    const Written w = Record("cancelled", 300, Ending::Killed);
    std::atomic<bool> cancel{false};
    std::uint64_t calls = 0;
    RepairControl control;
    control.cancel = &cancel;
    control.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        if (done > total / 2) cancel = true;
        ++calls;
    };
    EXPECT_EQ(RepairAvi(w.path, control).outcome, RepairOutcome::Cancelled);
    EXPECT_GT(calls, 0u);
    EXPECT_FALSE(Exists(RepairedCopyPath(w.path)));
}

}  // namespace
