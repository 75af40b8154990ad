// Writes small AVI files through the recording core and checks their layout in process; the
// files and what a reader must find in them are left in a folder for check_avi.py, which
// reads them with ffprobe/ffmpeg (run_avi_core.sh runs both).
#include "output_folder.h"
#include "avi/byte_buffer.h"
#include "avi/recording.h"
#include "win/file.h"
#include "win/file_sink.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace tolvi::avi;
using tolvi::standins::File;
using tolvi::standins::FileSink;

namespace {

std::wstring outputFolder() { return AviOutputFolder(L"tolvi-avi-core"); }

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

template <typename T>
void put(std::vector<std::uint8_t>& bytes, T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

RecordingStream videoStream(std::int32_t width, std::int32_t height, std::uint32_t compression,
                            std::uint16_t bits, std::int64_t frameDuration) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = bits;
    bih.biCompression = compression;
    bih.biSizeImage = DWORD(width * height * bits / 8);
    RecordingStream s;
    s.info.kind = StreamKind::Video;
    s.info.format.assign(reinterpret_cast<std::uint8_t*>(&bih), reinterpret_cast<std::uint8_t*>(&bih) + sizeof bih);
    s.info.handler = compression == BI_RGB ? fourcc("DIB ") : compression;
    s.info.compressed = compression != BI_RGB;
    s.info.scale = std::uint32_t(frameDuration);
    s.info.rate = 10'000'000;
    s.info.width = std::int16_t(width);
    s.info.height = std::int16_t(height);
    s.frameDuration = frameDuration;
    return s;
}

RecordingStream pcmStream(std::uint32_t rate, std::uint16_t channels) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = WORD(channels * 2);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    RecordingStream s;
    s.info.kind = StreamKind::Audio;
    s.info.format.assign(reinterpret_cast<std::uint8_t*>(&wfx), reinterpret_cast<std::uint8_t*>(&wfx) + sizeof wfx);
    s.info.scale = wfx.nBlockAlign;
    s.info.rate = wfx.nAvgBytesPerSec;
    s.info.sampleSize = wfx.nBlockAlign;
    s.bytesPerSecond = wfx.nAvgBytesPerSec;
    return s;
}

// A frame whose every byte tells its number, so a reader can check order and gaps.
std::vector<std::uint8_t> frameNumbered(std::size_t size, int number) {
    return std::vector<std::uint8_t>(size, std::uint8_t(16 + number % 200));
}

// Reads back the stream chunk ids in the order they are in the first movi list.
std::vector<std::uint32_t> chunkOrder(const std::wstring& path) {
    std::vector<std::uint8_t> file;
    std::ifstream in(path.c_str(), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
    auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, &file[at], 4); return v; };
    std::vector<std::uint32_t> ids;
    std::size_t at = 12;
    while (at + 12 <= file.size()) {
        if (u32(at) == fourcc("LIST") && u32(at + 8) == fourcc("movi")) {
            const std::size_t end = at + 8 + u32(at + 4);
            for (std::size_t c = at + 12; c + 8 <= end; c += 8 + ((u32(c + 4) + 1) & ~1u))
                if ((u32(c) & 0xFFFF) != ('i' | 'x' << 8)) ids.push_back(u32(c));  // not the indexes
            return ids;
        }
        at += 8 + ((u32(at + 4) + 1) & ~1u);
    }
    return ids;
}

// One file and what a reader must find in it, written as JSON beside the file.
struct Expectation {
    std::string name;
    std::string json;  // the streams' expectations
};

void saveExpectation(const std::wstring& folder, const Expectation& e) {
    std::ofstream out((folder + L"\\" + widen(e.name) + L".json").c_str());
    out << "{\"file\": \"" << e.name << ".avi\", \"streams\": [" << e.json << "]}\n";
}

struct Writing {
    std::wstring path;
    File file;
    std::unique_ptr<FileSink> sink;
    std::unique_ptr<Recording> recording;

    Writing(const std::string& name, std::vector<RecordingStream> streams, RecordingOptions options = {})
        : path(outputFolder() + L"\\" + widen(name) + L".avi") {
        EXPECT_EQ(file.open(path, File::Mode::Replace), S_OK);
        sink = std::make_unique<FileSink>(file);
        recording = std::make_unique<Recording>(*sink, std::move(streams), options);
    }
    void finish() {
        recording->finish();
        file.close();
    }
};

constexpr std::int64_t kFrame30 = 333'333;

// Uncompressed and YUV video alone, numbered frames at 30 per second.
TEST(AviCore, WritesVideoOnly) {
    struct Case { const char* name; std::uint32_t compression; std::uint16_t bits; const char* pixfmt; };
    const Case cases[] = {{"rgb24", BI_RGB, 24, "bgr24"}, {"yuy2", fourcc("YUY2"), 16, "yuyv422"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w(c.name, {videoStream(64, 48, c.compression, c.bits, kFrame30)});
        for (int n = 0; n < 45; ++n)
            w.recording->receive(0, n * kFrame30, frameNumbered(64 * 48 * c.bits / 8, n), true);
        w.finish();
        EXPECT_EQ(w.recording->writer().streamLength(0), 45u);
        const auto ids = chunkOrder(w.path);
        ASSERT_EQ(ids.size(), 45u);
        EXPECT_EQ(ids[0], c.compression == BI_RGB ? fourcc("00db") : fourcc("00dc"));
        char json[300];
        std::snprintf(json, sizeof json,
                      "{\"type\": \"video\", \"width\": 64, \"height\": 48, \"pixfmt\": \"%s\", \"rate\": 30,"
                      " \"frames\": 45, \"numbers\": \"0-44\"}", c.pixfmt);
        saveExpectation(outputFolder(), {c.name, json});
    }
}

// Picture and sound: both streams, sound length exact, chunks interleaved by time.
TEST(AviCore, InterleavesVideoAndSound) {
    Writing w("video_sound", {videoStream(32, 24, BI_RGB, 24, kFrame30), pcmStream(44100, 2)});
    // Sound in 0.5 s buffers arriving late, as capture drivers deliver them, frames on time.
    const std::size_t half = 22050 * 4;
    int sent = 0;
    for (int n = 0; n < 90; ++n) {
        w.recording->receive(0, n * kFrame30, frameNumbered(32 * 24 * 3, n), true);
        if (n % 15 == 14) w.recording->receive(1, std::nullopt, std::vector<std::uint8_t>(half, 1), true), ++sent;
    }
    w.finish();
    EXPECT_EQ(sent, 6);
    EXPECT_EQ(w.recording->writer().streamLength(1), 6u * 22050);
    // Never more than a second of one stream before the other shows up.
    const auto ids = chunkOrder(w.path);
    int run = 0, longest = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        run = (i > 0 && ids[i] == ids[i - 1]) ? run + 1 : 1;
        if (ids[i] == fourcc("00db")) longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 30);
    EXPECT_EQ(w.recording->writtenTime(), 30'000'000);
    saveExpectation(outputFolder(),
                    {"video_sound",
                     "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                     " \"frames\": 90, \"numbers\": \"0-89\"},"
                     "{\"type\": \"audio\", \"codec\": \"pcm_s16le\", \"sample_rate\": 44100, \"channels\": 2,"
                     " \"samples\": 132300}"});
}

// Frames the source dropped leave empty chunks, so the ones after keep their time (the
// reader shows some neighbouring picture in a dropped frame's place: "x").
TEST(AviCore, DroppedFramesKeepTiming) {
    Writing w("dropped", {videoStream(32, 24, BI_RGB, 24, kFrame30)});
    for (int n = 0; n < 60; ++n) {
        if (n == 10 || n == 11 || n == 40) continue;
        // Time stamps jitter by a little less than half a frame.
        const std::int64_t jitter = (n % 3 - 1) * 150'000;
        w.recording->receive(0, n * kFrame30 + jitter, frameNumbered(32 * 24 * 3, n), true);
    }
    w.finish();
    EXPECT_EQ(w.recording->writer().streamLength(0), 60u);
    saveExpectation(outputFolder(),
                    {"dropped",
                     "{\"type\": \"video\", \"width\": 32, \"height\": 24, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                     " \"frames\": 60, \"numbers\": \"0-9,x,x,12-39,x,41-59\"}"});
}

// Past the RIFF limit the file goes on in AVIX extensions and stays readable to the end.
TEST(AviCore, ContinuesInOpenDmlExtensions) {
    RecordingOptions options;
    options.writer.riffLimit = 200'000;
    Writing w("avix", {videoStream(64, 48, BI_RGB, 24, kFrame30), pcmStream(8000, 1)}, options);
    for (int n = 0; n < 150; ++n) {
        w.recording->receive(0, n * kFrame30, frameNumbered(64 * 48 * 3, n), true);
        if (n % 3 == 2) w.recording->receive(1, std::nullopt, std::vector<std::uint8_t>(1600, 2), true);
    }
    w.finish();
    EXPECT_GE(w.recording->writer().riffCount(), 5u);
    saveExpectation(outputFolder(),
                    {"avix",
                     "{\"type\": \"video\", \"width\": 64, \"height\": 48, \"pixfmt\": \"bgr24\", \"rate\": 30,"
                     " \"frames\": 150, \"numbers\": \"0-149\"},"
                     "{\"type\": \"audio\", \"codec\": \"pcm_s16le\", \"sample_rate\": 8000, \"channels\": 1,"
                     " \"samples\": 40000}"});
}

// Compressed video: "dc" chunks and the key frame flags readers seek by.
TEST(AviCore, KeepsKeyFramesOfCompressedVideo) {
    Writing w("compressed", {videoStream(64, 48, fourcc("XVID"), 24, kFrame30)});
    for (int n = 0; n < 20; ++n) w.recording->receive(0, n * kFrame30, std::vector<std::uint8_t>(100 + n, 7), n % 5 == 0);
    w.finish();
    EXPECT_EQ(chunkOrder(w.path).at(0), fourcc("00dc"));
    saveExpectation(outputFolder(),
                    {"compressed", "{\"type\": \"video\", \"codec\": \"mpeg4\", \"packets\": 20, \"keyframes\": [0, 5, 10, 15]}"});
}

// A sink that fails after a number of bytes, as a full disk does.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(std::uint64_t room) : room_(room) {}
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset + bytes.size() > room_) throw WriteError(HRESULT_FROM_WIN32(ERROR_DISK_FULL), "disk full");
    }

private:
    std::uint64_t room_;
};

TEST(AviCore, ReportsAFailedWrite) {
    FailingSink sink(20'000);
    Recording recording(sink, {videoStream(32, 24, BI_RGB, 24, kFrame30)});
    try {
        for (int n = 0; n < 100; ++n) recording.receive(0, n * kFrame30, frameNumbered(32 * 24 * 3, n), true);
        FAIL() << "the write failure was not reported";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.code(), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    }
}

}  // namespace
