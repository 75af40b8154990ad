// Writes small AVI files through the recording core straight to files and has the AVI
// checker read them: layout, indexes, frames numbered in every byte, sound whole.
#include "avi_expect.h"
#include "avi_output_folder.h"
#include "avi_streams.h"
#include "media/avi/byte_buffer.h"
#include "media/avi/recording.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"
#include "tolvi_devices/test_picture.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <uuids.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace tolvi::avi;
using tolvi::avi::File;
using tolvi::avi::FileSink;
using tolvi::test::PcmStream;
using tolvi::test::VideoStream;

namespace {

std::wstring OutputPath(const std::string& name) {
    return AviOutputFolder(L"tolvi-avi-core") + L"\\" + std::wstring(name.begin(), name.end()) + L".avi";
}

// A frame whose every byte tells its number, so a reader can check order and gaps.
std::vector<std::uint8_t> FrameNumbered(std::size_t size, int number) {
    return std::vector<std::uint8_t>(size, std::uint8_t(16 + number % 200));
}

// Reads back the stream chunk ids in the order they are in the first movi list.
std::vector<std::uint32_t> ChunkOrder(const std::wstring& path) {
    std::vector<std::uint8_t> file;
    std::ifstream in(path.c_str(), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &file[at], 4);
        return v;
    };
    std::vector<std::uint32_t> ids;
    std::size_t at = 12;
    while (at + 12 <= file.size()) {
        if (u32(at) == FourCC("LIST") && u32(at + 8) == FourCC("movi")) {
            const std::size_t end = at + 8 + u32(at + 4);
            for (std::size_t c = at + 12; c + 8 <= end; c += 8 + ((u32(c + 4) + 1) & ~1u))
                if ((u32(c) & 0xFFFF) != ('i' | 'x' << 8)) ids.push_back(u32(c));  // not the indexes
            return ids;
        }
        at += 8 + ((u32(at + 4) + 1) & ~1u);
    }
    return ids;
}

std::uint64_t FileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A file on a disk with room for `room` bytes: what goes past it is written up to the limit
// (as a disk that fills does), then the write fails.
class DiskWithRoom : public ByteSink {
public:
    DiskWithRoom(File& file, std::uint64_t room) : file_(file), room_(room) {}
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const std::uint64_t fits = offset >= room_ ? 0 : std::min<std::uint64_t>(bytes.size(), room_ - offset);
        if (fits > 0) file_.WriteAt(offset, bytes.first(std::size_t(fits)));
        if (fits < bytes.size()) throw WriteError(HRESULT_FROM_WIN32(ERROR_DISK_FULL), "disk full");
    }
    bool Truncate(std::uint64_t size) noexcept override { return SUCCEEDED(file_.SetSize(size)); }

private:
    File& file_;
    std::uint64_t room_;
};

struct Writing {
    std::wstring path;
    File file;
    std::unique_ptr<ByteSink> sink;
    std::unique_ptr<Recording> recording;

    Writing(const std::string& name, std::vector<RecordingStream> streams, RecordingOptions options = {},
            std::uint64_t room = ~0ull)
        : path(OutputPath(name)) {
        EXPECT_EQ(file.Open(path, File::Mode::Replace), S_OK);
        sink = std::make_unique<DiskWithRoom>(file, room);
        recording = std::make_unique<Recording>(*sink, std::move(streams), options);
    }
    void Finish() {
        recording->Finish();
        file.Close();
    }
};

constexpr std::int64_t kFrame30 = 333'333;

// Uncompressed and YUV video alone, numbered frames at 30 per second.
TEST(AviCore, WritesVideoOnly) {
    struct Case {
        const char* name;
        std::uint32_t compression;
        std::uint16_t bits;
        const char* pix_fmt;
    };
    const Case cases[] = {{"rgb24", BI_RGB, 24, "bgr24"}, {"yuy2", FourCC("YUY2"), 16, "yuyv422"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w(c.name, {VideoStream(64, 48, kFrame30, c.compression, c.bits)});
        for (int n = 0; n < 45; ++n)
            w.recording->Receive(0, n * kFrame30, FrameNumbered(64 * 48 * c.bits / 8, n), true);
        w.Finish();
        EXPECT_EQ(w.recording->Writer().StreamLength(0), 45u);
        const auto ids = ChunkOrder(w.path);
        ASSERT_EQ(ids.size(), 45u);
        EXPECT_EQ(ids[0], c.compression == BI_RGB ? FourCC("00db") : FourCC("00dc"));
        ExpectAviPasses(w.path, {"--video", "64x48", "--fps", "30", "--pix-fmt", c.pix_fmt, "--byte-numbers", "0-44",
                                 "--no-audio"});
    }
}

// Picture and sound: both streams, sound length exact, chunks interleaved by time.
TEST(AviCore, InterleavesVideoAndSound) {
    Writing w("video_sound", {VideoStream(32, 24, kFrame30), PcmStream(44100, 2)});
    // Sound in 0.5 s buffers arriving late, as capture drivers deliver them, frames on time.
    const std::size_t half = 22050 * 4;
    for (int n = 0; n < 90; ++n) {
        w.recording->Receive(0, n * kFrame30, FrameNumbered(32 * 24 * 3, n), true);
        if (n % 15 == 14) w.recording->Receive(1, (n - 14) * kFrame30, std::vector<std::uint8_t>(half, 1), true);
    }
    w.Finish();
    EXPECT_EQ(w.recording->Writer().StreamLength(1), 6u * 22050);
    // Never more than a second of one stream before the other shows up.
    const auto ids = ChunkOrder(w.path);
    int run = 0, longest = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        run = (i > 0 && ids[i] == ids[i - 1]) ? run + 1 : 1;
        if (ids[i] == FourCC("00db")) longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 30);
    EXPECT_EQ(w.recording->WrittenTime(), 30'000'000);
    ExpectAviPasses(
        w.path, {"--video", "32x24", "--fps", "30", "--byte-numbers", "0-89", "--audio-codec", "pcm_s16le",
                 "--audio-rate", "44100", "--audio-channels", "2", "--audio-samples", "132300", "--audio-start", "0"});
}

// Sound starts where its first time stamp puts it, and buffers that end inside a block
// carry the rest of the block into the next chunk: the file holds whole blocks only.
TEST(AviCore, PlacesSoundFromItsFirstTimeStampInWholeBlocks) {
    Writing w("sound_blocks", {VideoStream(32, 24, kFrame30), PcmStream(8000, 2)});
    // 0.5 s late, in buffers of 1001 bytes (250 blocks of 4 bytes and a quarter).
    const std::int64_t late = 5'000'000;
    std::size_t sent = 0;
    for (int n = 0; n < 60; ++n) {
        w.recording->Receive(0, n * kFrame30, FrameNumbered(32 * 24 * 3, n), true);
        if (n >= 15) {
            w.recording->Receive(1, late + std::int64_t(sent) * 10'000'000 / 32'000, std::vector<std::uint8_t>(1001, 3),
                                 true);
            sent += 1001;
        }
    }
    w.Finish();
    EXPECT_EQ(w.recording->Writer().StreamLength(1), sent / 4);
    ExpectAviPasses(w.path,
                    {"--byte-numbers", "0-59", "--audio-start", "0.5", "--audio-samples", std::to_string(sent / 4)});
}

// Frames the source dropped leave empty chunks, so the ones after keep their time (the
// reader shows some neighbouring picture in a dropped frame's place: "x").
TEST(AviCore, DroppedFramesKeepTiming) {
    Writing w("dropped", {VideoStream(32, 24, kFrame30)});
    for (int n = 0; n < 60; ++n) {
        if (n == 10 || n == 11 || n == 40) continue;
        // Time stamps jitter by a little less than half a frame.
        const std::int64_t jitter = (n % 3 - 1) * 150'000;
        w.recording->Receive(0, n * kFrame30 + jitter, FrameNumbered(32 * 24 * 3, n), true);
    }
    w.Finish();
    EXPECT_EQ(w.recording->Writer().StreamLength(0), 60u);
    ExpectAviPasses(w.path, {"--video", "32x24", "--fps", "30", "--byte-numbers", "0-9,x,x,12-39,x,41-59"});
}

// Time stamps are trusted up to ten seconds: a longer gap is not filled with empty frames, the
// frame goes into the next slot, the jump is counted and the frames after it are placed from
// there; a frame duration of no camera's (1, 0) is taken as 30 frames a second.
TEST(AviCore, WildTimeStampsNeitherFillHoursNorLoseFrames) {
    constexpr std::int64_t kDay = 864'000'000'000;
    auto frames = [](int from, int to, std::int64_t offset) {
        std::vector<std::int64_t> starts;
        for (int n = from; n < to; ++n) starts.push_back(offset + n * kFrame30);
        return starts;
    };
    auto join = [](std::vector<std::vector<std::int64_t>> parts) {
        std::vector<std::int64_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::string nineSecondGap = "0-4";
    for (int n = 0; n < 270; ++n) nineSecondGap += ",x";
    nineSecondGap += ",5-9";
    struct Case {
        const char* name;
        std::int64_t frame_duration;
        std::vector<std::int64_t> starts;  // frame n carries number n
        std::string numbers;
        std::uint64_t length;
        std::uint64_t jumps;
    };
    const Case cases[] = {
        {"one frame stamped a day ahead", kFrame30, join({frames(0, 10, 0), {kDay}, frames(11, 20, 0)}), "0-19", 20, 2},
        {"a clock that jumps a day ahead and goes on, a frame dropped after it", kFrame30,
         join({frames(0, 10, 0), frames(10, 15, kDay), frames(16, 20, kDay)}), "0-14,x,15-18", 20, 1},
        {"stamps that start a day in", kFrame30, frames(0, 10, kDay), "0-9", 10, 1},
        {"a gap of nine seconds is filled", kFrame30, join({frames(0, 5, 0), frames(275, 280, 0)}), nineSecondGap, 280,
         0},
        {"a gap of eleven seconds is not", kFrame30, join({frames(0, 5, 0), frames(335, 340, 0)}), "0-9", 10, 1},
        {"a frame duration of 1", 1, frames(0, 3, 0), "0-2", 3, 0},
        {"no frame duration", 0, frames(0, 3, 0), "0-2", 3, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w("wild_stamps_" + std::to_string(index++), {VideoStream(32, 24, c.frame_duration)});
        for (std::size_t n = 0; n < c.starts.size(); ++n)
            w.recording->Receive(0, c.starts[n], FrameNumbered(32 * 24 * 3, int(n)), true);
        w.Finish();
        EXPECT_EQ(w.recording->Writer().StreamLength(0), c.length);
        EXPECT_EQ(w.recording->TimeJumps(0), c.jumps);
        ASSERT_LT(FileSizeOf(w.path), 1'000'000u);
        ExpectAviPasses(w.path, {"--video", "32x24", "--fps", "30", "--byte-numbers", c.numbers});
    }
}

// The camera's picture with `number` in its code band, as an RGB24 (bottom-up) frame.
std::vector<std::uint8_t> CameraPicture(LONG width, LONG height, std::uint32_t number) {
    std::vector<std::uint8_t> picture(std::size_t(width * height * 3));
    tolvi::devices::DrawTestPicture({width, height, MEDIASUBTYPE_RGB24, width * 3}, number, picture.data());
    return picture;
}

// Camera pictures read back by their numbers: a frame the camera dropped is an empty chunk in
// its slot, and the numbers may skip there only. A number skipped where every slot holds a
// picture is a frame lost without a trace, and fails the check.
TEST(AviCore, CameraNumbersSkipOnlyAtDroppedFramesEmptyChunks) {
    struct Case {
        const char* name;
        std::set<int> dropped;  // slots left empty
        int skipFrom;           // from this slot on the pictures carry the number one further (-1: none)
        bool passes;
    };
    const Case cases[] = {
        {"camera_dropped", {10, 11, 40}, -1, true},
        {"camera_lost", {}, 30, false},
        {"camera_dropped_and_lost", {10}, 30, false},
    };
    constexpr LONG kWidth = 160, kHeight = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w(c.name, {VideoStream(kWidth, kHeight, kFrame30)});
        for (int n = 0; n < 60; ++n) {
            if (c.dropped.count(n)) continue;
            const std::uint32_t number = n + (c.skipFrom >= 0 && n >= c.skipFrom ? 1 : 0);
            w.recording->Receive(0, n * kFrame30, CameraPicture(kWidth, kHeight, number), true);
        }
        w.Finish();
        const auto result = tolvi::test::CheckAvi(
            w.path, {"--video", "160x120", "--fps", "30", "--frame-numbers", "--first-frame", "0"});
        ASSERT_TRUE(result.ran) << "the AVI checker did not run";
        if (c.passes) {
            EXPECT_EQ(result.exit_code, 0) << result.output;
        } else {
            EXPECT_EQ(result.exit_code, 1) << result.output;
            EXPECT_NE(result.output.find("FAIL: frame numbers 0..60 in order without gaps"), std::string::npos)
                << result.output;
        }
    }
}

// Past the RIFF limit the file goes on in AVIX extensions, with standard indexes written
// along the way, and stays readable to the end.
TEST(AviCore, ContinuesInOpenDmlExtensions) {
    RecordingOptions options;
    options.writer.riff_limit = 200'000;
    options.writer.index_interval = 16;
    Writing w("avix", {VideoStream(64, 48, kFrame30), PcmStream(8000, 1)}, options);
    for (int n = 0; n < 150; ++n) {
        w.recording->Receive(0, n * kFrame30, FrameNumbered(64 * 48 * 3, n), true);
        if (n % 3 == 2) w.recording->Receive(1, (n - 2) * kFrame30, std::vector<std::uint8_t>(1600, 2), true);
    }
    w.Finish();
    EXPECT_GE(w.recording->Writer().RiffCount(), 5u);
    ExpectAviPasses(w.path, {"--video", "64x48", "--fps", "30", "--byte-numbers", "0-149", "--audio-samples", "40000"});
}

// The super index has an entry for every segment the disk has room for, beside those of the
// standard indexes written in between: a file far longer than the room those leave lists
// every chunk. Should the file outgrow even that (the disk grew), the recording ends with an
// error and the file is whole with every chunk written.
TEST(AviCore, OpenDmlIndexListsEveryChunkOfAFileAsLongAsTheDiskAllows) {
    struct Case {
        const char* name;
        std::uint64_t max_file_size;
        bool ends_with_full_index;
    };
    const Case cases[] = {{"long_index", 2'000'000, false}, {"long_index_disk_grew", 256'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        options.writer.riff_limit = 64 * 1024;
        options.writer.super_index_entries = 8;
        options.writer.index_interval = 4;
        options.writer.max_file_size = c.max_file_size;
        Writing w(c.name, {VideoStream(32, 24, kFrame30)}, options);
        bool indexFull = false;
        for (int n = 0; n < 800 && !indexFull; ++n) {
            try {
                w.recording->Receive(0, n * kFrame30, FrameNumbered(32 * 24 * 3, n), true);
            } catch (const WriteError& error) {
                EXPECT_EQ(error.Code(), long(0x800700DFu)) << "HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)";
                indexFull = true;
            }
        }
        EXPECT_EQ(indexFull, c.ends_with_full_index);
        if (indexFull) {
            w.recording->Salvage();
            w.file.Close();
        } else {
            w.Finish();
        }
        const auto frames = w.recording->Writer().StreamLength(0);
        EXPECT_GT(w.recording->Writer().RiffCount(), c.ends_with_full_index ? 4u : 25u);
        EXPECT_GT(w.recording->Writer().ChunkCount(0) / 4, 8u) << "more standard indexes than the 8 entries";
        ExpectAviPasses(w.path, {"--video", "32x24", "--byte-numbers", "0-" + std::to_string(frames - 1)});
        if (!indexFull) EXPECT_EQ(frames, 800u);
    }
}

// Compressed video: "dc" chunks and the key frame flags readers seek by.
TEST(AviCore, KeepsKeyFramesOfCompressedVideo) {
    Writing w("compressed", {VideoStream(64, 48, kFrame30, FourCC("XVID"))});
    for (int n = 0; n < 20; ++n)
        w.recording->Receive(0, n * kFrame30, std::vector<std::uint8_t>(100 + n, 7), n % 5 == 0);
    w.Finish();
    EXPECT_EQ(ChunkOrder(w.path).at(0), FourCC("00dc"));
    ExpectAviPasses(w.path, {"--codec", "mpeg4", "--packets", "20", "--keyframes", "0,5,10,15"});
}

// A disk that fills: the write fails with the disk's error, and the file left behind holds
// every chunk written before, its sizes, counts and indexes patched in place (it never grows
// past what the disk took, and ends with its last chunk or index).
TEST(AviCore, FileLeftByAFullDiskIsWhole) {
    struct Case {
        const char* name;
        std::uint64_t room;  // bytes the disk takes
        std::uint64_t riff_limit;
        bool legacy_index;
    };
    const Case cases[] = {
        {"full_early", 100'000, 1ull << 30, true},     // in the first RIFF, a few frames in
        {"full_later", 700'000, 1ull << 30, true},     // after standard indexes went into the movi list
        {"full_in_avix", 700'000, 200'000, true},      // in the fourth RIFF segment
        {"full_no_idx1", 300'000, 1ull << 30, false},  // no legacy index asked for
        {"full_odd_byte", 300'001, 1ull << 30, true},
    };
    constexpr std::size_t kFrameSize = 32 * 24 * 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOptions options;
        options.writer.riff_limit = c.riff_limit;
        options.writer.legacy_index = c.legacy_index;
        options.writer.index_interval = 64;
        Writing w(c.name, {VideoStream(32, 24, kFrame30), PcmStream(8000, 1)}, options, c.room);
        HRESULT error = S_OK;
        try {
            for (int n = 0; n < 2000; ++n) {
                w.recording->Receive(0, n * kFrame30, FrameNumbered(kFrameSize, n), true);
                if (n % 3 == 2) w.recording->Receive(1, (n - 2) * kFrame30, std::vector<std::uint8_t>(1600, 2), true);
            }
        } catch (const WriteError& e) {
            error = HRESULT(e.Code());
            w.recording->Salvage();
        }
        EXPECT_EQ(error, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
        w.file.Close();
        const std::uint64_t size = FileSizeOf(w.path);
        EXPECT_LE(size, c.room);
        // Lost: the chunk that did not fit, and the room its index would have needed.
        EXPECT_GT(size + 2 * (kFrameSize + 1600) + 4096, c.room);
        const auto frames = w.recording->Writer().StreamLength(0);
        EXPECT_GT(frames, 3u);
        ExpectAviPasses(w.path, {"--video", "32x24", "--fps", "30", "--byte-numbers", "0-", "--min-frames",
                                 std::to_string(frames), "--audio-rate", "8000"});
    }
}

}  // namespace
