// The repair of AVI files that a recording left incomplete: files written through the
// recording core and left as a killed process leaves them (the finishing never done), cut off
// in a chunk, whole, or no AVI at all; and hostile files built here, whose headers or indexes
// disagree with their chunks or claim far more than they hold. The repaired copies are read by
// the AVI checker.
#include "avi_expect.h"
#include "avi_output_folder.h"
#include "avi_streams.h"
#include "unix_tool.h"
#include "media/avi/avi_repair.h"
#include "media/avi/byte_buffer.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"
#include "media/avi/recording.h"
#include "media/error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <psapi.h>

#include <cstring>
#include <fstream>
#include <functional>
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

// ---- Files whose headers, indexes or names do not tell the truth ----

std::size_t Find(const std::vector<std::uint8_t>& bytes, const char (&fourcc)[5], std::size_t from = 0) {
    const std::uint32_t id = FourCC(fourcc);
    for (std::size_t at = from; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(&bytes[at], &id, 4) == 0) return at;
    ADD_FAILURE() << "no " << fourcc << " in the file";
    return 0;
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(&bytes[at], &value, 2);
}
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

std::string Frames(std::uint64_t count) { return "0-" + std::to_string(count - 1); }

using Damage = std::function<void(std::vector<std::uint8_t>&)>;

// A recording of `frames` left as `ending` leaves it, then damaged; `trimmed`: without what
// followed its last chunk (the room a killed recording kept for its indexes).
Written Damaged(const char* name, int frames, Ending ending, const Damage& damage, bool trimmed = false) {
    const Written w = Record(name, frames, ending);
    auto bytes = ReadAll(w.path);
    if (trimmed) bytes.resize(std::size_t(w.end_of_chunks));
    damage(bytes);
    WriteAll(w.path, bytes);
    return w;
}

// A finished file whose headers or index disagree with its chunks is not whole: it is repaired
// into a copy as a killed one is, and the copy holds every chunk with the true counts.
TEST(AviRepair, RepairsAFinishedFileWhoseSizesCountsOrIndexesDisagree) {
    struct Case {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        {"movi_size_4", [](auto& b) { Put32(b, Find(b, "movi") - 4, 4); }},
        {"idx1_zeroed", [](auto& b) { std::fill(b.begin() + std::ptrdiff_t(Find(b, "idx1") + 8), b.end(), 0); }},
        {"avih_1000_frames", [](auto& b) { Put32(b, Find(b, "avih") + 8 + 16, 1000); }},
        {"avih_3_streams", [](auto& b) { Put32(b, Find(b, "avih") + 8 + 24, 3); }},
        {"strh_length", [](auto& b) { Put32(b, Find(b, "strh") + 8 + 32, 39); }},
        {"dmlh_frames", [](auto& b) { Put32(b, Find(b, "dmlh") + 8, 41); }},
        {"super_index_astray", [](auto& b) { Put32(b, Find(b, "indx") + 8 + 24, 12); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = Damaged(c.name, 40, Ending::Finished, c.damage);
        const RepairResult result = RepairAvi(w.path);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.video_frames, w.frames);
        EXPECT_EQ(result.sound_blocks, w.sound_blocks);
        ExpectAviPasses(result.copy, {"--video", "64x48", "--fps", "30", "--byte-numbers", Frames(w.frames),
                                      "--audio-samples", std::to_string(w.sound_blocks)});
    }
}

// A stream header's sample size is held against the chunks: video is one frame a chunk; sound
// chunks are cut to whole blocks, and where no chunk holds a whole block the stream is taken a
// chunk a unit. The copy passes the checker each time.
TEST(AviRepair, HoldsTheSampleSizesAgainstTheChunks) {
    constexpr std::uint64_t kSoundChunk = 5334;  // bytes of each sound chunk Record writes
    struct Case {
        const char* name;
        Damage damage;
        std::uint64_t blocks_per_chunk;  // in the copy, for each sound chunk
        std::vector<std::string> sound;  // the checker's options for the sound
    };
    const auto sound_strh = [](const auto& b) { return Find(b, "strh", Find(b, "strh") + 4) + 8; };
    const auto sound_strf = [](const auto& b) { return Find(b, "strf", Find(b, "strf") + 4) + 8; };
    const Case cases[] = {
        {"video_sample_size_1",
         [](auto& b) { Put32(b, Find(b, "strh") + 8 + 44, 1); },
         kSoundChunk / 2,
         {"--audio-channels", "1"}},
        // Stereo blocks of 4 bytes: each chunk of 5334 bytes ends in half a block.
        {"sound_half_blocks",
         [&](auto& b) {
             Put32(b, sound_strh(b) + 44, 4);
             Put16(b, sound_strf(b) + 2, 2);
             Put32(b, sound_strf(b) + 8, 32000);
             Put16(b, sound_strf(b) + 12, 4);
         },
         kSoundChunk / 4,
         {"--audio-channels", "2"}},
        {"sound_sample_size_past_every_chunk", [&](auto& b) { Put32(b, sound_strh(b) + 44, 1'000'000); }, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = Damaged(c.name, 20, Ending::Killed, c.damage);
        const RepairResult result = RepairAvi(w.path);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.video_frames, w.frames);
        const std::uint64_t sound_chunks = w.sound_blocks / (kSoundChunk / 2);
        EXPECT_EQ(result.sound_blocks, sound_chunks * c.blocks_per_chunk);
        std::vector<std::string> options = {"--video", "64x48", "--fps", "30", "--byte-numbers", Frames(w.frames)};
        options.insert(options.end(), c.sound.begin(), c.sound.end());
        if (!c.sound.empty()) options.insert(options.end(), {"--audio-samples", std::to_string(result.sound_blocks)});
        ExpectAviPasses(result.copy, options);
    }
}

// A symbolic link at `link` to `target`: under Wine a link of the Linux file system, which is
// what Wine follows (its CreateSymbolicLinkW makes none).
bool SymbolicLink(const std::wstring& link, const std::wstring& target) {
    if (tolvi::test::RunningUnderWine())
        return tolvi::test::RunUnix({"/bin/ln", "-s", tolvi::test::UnixPathOf(target), tolvi::test::UnixPathOf(link)})
                   .exit_code == 0;
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// Removes the name itself, a link rather than the file it points to (Wine's DeleteFileW follows
// a link of the Linux file system).
void RemoveName(const std::wstring& path) {
    if (tolvi::test::RunningUnderWine())
        tolvi::test::RunUnix({"/bin/rm", "-f", tolvi::test::UnixPathOf(path)});
    else
        DeleteFileW(path.c_str());
}

// The copy is only ever created as a new file: a name taken by an earlier copy, or by a link
// (to the original itself or to another file), is passed over for " (repaired 2).avi" and on,
// and nothing is written through the link.
TEST(AviRepair, CreatesTheCopyOnlyAsANewFile) {
    const Written w = Record("named", 30, Ending::Killed);
    const auto original = ReadAll(w.path);
    const std::wstring first = RepairedCopyPath(w.path), second = RepairedCopyPath(w.path, 2);
    EXPECT_EQ(second, PathOf("named").substr(0, PathOf("named").size() - 4) + L" (repaired 2).avi");
    const std::wstring other = PathOf("named_other");
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    WriteAll(other, earlier);

    struct Case {
        const char* name;
        std::function<bool()> take_first_name;
        std::wstring untouched;  // the file behind the name
    };
    const Case cases[] = {
        {"an earlier copy", [&] { return WriteAll(first, earlier), true; }, first},
        {"a hard link to the original", [&] { return CreateHardLinkW(first.c_str(), w.path.c_str(), nullptr) != 0; },
         w.path},
        {"a link to another file", [&] { return SymbolicLink(first, other); }, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveName(first);
        RemoveName(second);
        ASSERT_TRUE(c.take_first_name()) << "error " << GetLastError();
        const auto before = ReadAll(c.untouched);
        const RepairResult result = RepairAvi(w.path);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.copy, second);
        EXPECT_EQ(ReadAll(c.untouched), before) << "written through the name taken";
        EXPECT_EQ(ReadAll(w.path), original) << "the original was changed";
        ExpectAviPasses(second, {"--video", "64x48", "--byte-numbers", Frames(w.frames)});
    }
    RemoveName(first);
}

// The largest working set the process has had, and the one it has now.
struct Memory {
    std::uint64_t peak = 0, now = 0;
};
Memory MemoryInUse() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return {counters.PeakWorkingSetSize, counters.WorkingSetSize};
}

// Appends little-endian words to a file as it is written, without holding it in memory.
class FileBuilder {
public:
    explicit FileBuilder(const std::wstring& path) : out_(path.c_str(), std::ios::binary | std::ios::trunc) {}
    FileBuilder& Bytes(const std::vector<std::uint8_t>& bytes) {
        out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return *this;
    }
    FileBuilder& U32(std::uint32_t v) {
        out_.write(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    FileBuilder& Id(const char (&fourcc)[5]) { return U32(FourCC(fourcc)); }

private:
    std::ofstream out_;
};

// The headers of a killed recording without chunks (what Record writes for no frames).
std::vector<std::uint8_t> KilledHeaders(const std::string& name) {
    const Written w = Record(name, 0, Ending::Killed);
    auto bytes = ReadAll(w.path);
    bytes.resize(std::size_t(Find(bytes, "movi") + 4));
    return bytes;
}

// What a file's headers claim never sizes the memory the repair takes, nor its work: 8 MB of
// empty stream lists (more streams than an AVI can hold, refused naming the file), 64 MB of
// index entries; 100,000 empty chunks make a copy no larger than the file and the index of the
// frames kept (empty sound chunks hold nothing), with a progress that follows the file's bytes.
TEST(AviRepair, TakesMemoryAndWorkByWhatTheFileHolds) {
    constexpr std::uint64_t kMemoryAllowed = 32u << 20;
    {
        SCOPED_TRACE("8 MB of empty stream lists");
        const std::wstring path = PathOf("stream_lists");
        constexpr std::uint32_t kLists = (8u << 20) / 12;
        {
            FileBuilder file(path);
            file.Id("RIFF").U32(4 + 12 + 4 + 64 + kLists * 12 + 12 + 8).Id("AVI ");
            file.Id("LIST").U32(4 + 64 + kLists * 12).Id("hdrl").Id("avih").U32(56);
            for (int n = 0; n < 14; ++n) file.U32(0);
            for (std::uint32_t n = 0; n < kLists; ++n) file.Id("LIST").U32(4).Id("strl");
            file.Id("LIST").U32(12).Id("movi").Id("00db").U32(0);
        }
        const Memory before = MemoryInUse();
        try {
            RepairAvi(path);
            ADD_FAILURE() << "a file of more than 99 streams was repaired";
        } catch (const tolvi::media::Error& error) {
            EXPECT_EQ(error.Text(), path + L" holds more than 99 streams: it cannot be repaired");
        }
        EXPECT_LE(MemoryInUse().peak, std::max(before.peak, before.now + kMemoryAllowed));
        EXPECT_FALSE(Exists(RepairedCopyPath(path)));
    }
    {
        SCOPED_TRACE("64 MB of index entries");
        const Written w = Record("index_entries", 30, Ending::Killed);
        auto bytes = ReadAll(w.path);
        bytes.resize(std::size_t(w.end_of_chunks));
        constexpr std::uint32_t kEntries = (64u << 20) / 8;
        {
            FileBuilder file(w.path);
            file.Bytes(bytes).Id("ix00").U32(24 + kEntries * 8).U32(0x01000002u).U32(kEntries).Id("00db");
            file.U32(0).U32(0).U32(0);
            for (std::uint32_t n = 0; n < kEntries; ++n) file.U32(n * 16).U32(0x80000000u | 8);
        }
        const Memory before = MemoryInUse();
        const RepairResult result = RepairAvi(w.path);
        EXPECT_LE(MemoryInUse().peak, std::max(before.peak, before.now + kMemoryAllowed));
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.video_frames, w.frames);
    }
    {
        SCOPED_TRACE("100,000 empty chunks");
        const std::wstring path = PathOf("empty_chunks");
        constexpr std::uint32_t kChunks = 100'000;
        {
            FileBuilder file(path);
            file.Bytes(KilledHeaders("empty_chunks_headers"));
            for (std::uint32_t n = 0; n < kChunks; ++n) file.Id(n % 2 ? "01wb" : "00db").U32(0);
        }
        const std::uint64_t size = ReadAll(path).size();
        DeleteFileW(RepairedCopyPath(path).c_str());
        std::vector<std::uint64_t> steps;
        RepairControl control;
        control.progress = [&](std::uint64_t done, std::uint64_t total) {
            if (done > total / 10 && done < total) steps.push_back(done);
        };
        const RepairResult result = RepairAvi(path, control);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.video_frames, kChunks / 2);
        EXPECT_EQ(result.sound_blocks, 0u);
        EXPECT_GE(steps.size(), 10u) << "the progress did not follow the file's bytes";
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        // Each frame kept: its chunk header, its standard and legacy index entries.
        const std::uint64_t index = kChunks / 2 * (8 + 16);
        EXPECT_LE(ReadAll(result.copy).size(), size + index);
    }
}

// The arithmetic on what a file claims stays defined: a last chunk of odd size without its pad
// byte leaves nothing out; a frame lasting 2^32 - 1 seconds and a height of INT_MIN are repaired.
TEST(AviRepair, KeepsItsArithmeticOnClaimsDefined) {
    struct Case {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        {"odd_last_chunk",
         [](auto& b) {
             const std::uint8_t chunk[] = {'0', '1', 'w', 'b', 5, 0, 0, 0, 1, 1, 1, 1, 1};
             b.insert(b.end(), std::begin(chunk), std::end(chunk));
         }},
        {"frame_of_2^32_s",
         [](auto& b) {
             Put32(b, Find(b, "strh") + 8 + 20, 0xFFFFFFFFu);
             Put32(b, Find(b, "strh") + 8 + 24, 1);
         }},
        {"height_int_min", [](auto& b) { Put32(b, Find(b, "strf") + 8 + 8, 0x80000000u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = Damaged(c.name, 20, Ending::Killed, c.damage, true);
        const RepairResult result = RepairAvi(w.path);
        ASSERT_EQ(result.outcome, RepairOutcome::Repaired);
        EXPECT_EQ(result.video_frames, w.frames);
        EXPECT_EQ(result.bytes_left_out, 0u);
    }
}

}  // namespace
