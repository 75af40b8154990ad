// Writes the fuzz target's seed corpus into a folder: small AVI files made by the program's own
// recording core, as a recording leaves them when it finishes and when its process is killed
// (the finishing never done), in one RIFF and past it, raw and compressed, and cut short.
//
// Usage: avi_fuzz_seeds <folder>
#include "media/avi/byte_buffer.h"
#include "media/avi/memory_bytes.h"
#include "media/avi/recording.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace tolvi::avi;

namespace {

constexpr std::int32_t kWidth = 8, kHeight = 6;
constexpr std::int64_t kFrame = 333'333;

// A BITMAPINFOHEADER's 40 bytes.
RecordingStream Video(std::uint32_t compression) {
    ByteBuffer b;
    b.U32(40);
    b.U32(std::uint32_t(kWidth));
    b.U32(std::uint32_t(kHeight));
    b.U16(1);
    b.U16(24);
    b.U32(compression);
    b.U32(kWidth * kHeight * 3);
    b.Zeros(16);
    RecordingStream s;
    s.info.kind = StreamKind::Video;
    s.info.format.assign(b.View().begin(), b.View().end());
    s.info.handler = compression;
    s.info.compressed = compression != 0;
    s.info.scale = std::uint32_t(kFrame);
    s.info.rate = 10'000'000;
    s.info.width = kWidth;
    s.info.height = kHeight;
    s.frame_duration = kFrame;
    return s;
}

// A WAVEFORMATEX's 18 bytes: 16-bit PCM, mono, 8000 a second.
RecordingStream Sound() {
    ByteBuffer b;
    b.U16(1);
    b.U16(1);
    b.U32(8000);
    b.U32(16000);
    b.U16(2);
    b.U16(16);
    b.U16(0);
    RecordingStream s;
    s.info.kind = StreamKind::Audio;
    s.info.format.assign(b.View().begin(), b.View().end());
    s.info.rate = 8000;
    s.info.sample_size = 2;
    s.bytes_per_second = 16000;
    return s;
}

struct Seed {
    const char* name;
    bool finished;
    bool sound;
    std::uint32_t compression;
    std::uint64_t riff_limit;
    std::uint32_t index_interval;
    std::size_t cut;  // bytes kept of the file (0: all)
};

std::vector<std::uint8_t> Make(const Seed& seed) {
    MemorySink sink;
    RecordingOptions options;
    options.writer.riff_limit = seed.riff_limit;
    options.writer.index_interval = seed.index_interval;
    // Few super index entries, so that the seeds stay small.
    options.writer.super_index_entries = 4;
    options.writer.max_file_size = 2 * seed.riff_limit;
    std::vector<RecordingStream> streams{Video(seed.compression)};
    if (seed.sound) streams.push_back(Sound());
    Recording recording(sink, streams, options);
    for (int n = 0; n < 24; ++n) {
        const std::vector<std::uint8_t> frame(kWidth * kHeight * 3, std::uint8_t(16 + n));
        const std::int64_t at = (n == 7 ? n + 1 : n) * kFrame;  // a dropped frame's empty chunk
        recording.Receive(0, at, frame, seed.compression == 0 || n % 5 == 0);
        if (seed.sound && n % 4 == 3) recording.Receive(1, (n - 3) * kFrame, std::vector<std::uint8_t>(267, 1), true);
    }
    if (seed.finished) recording.Finish();
    std::vector<std::uint8_t> bytes = sink.Bytes();
    if (seed.cut != 0 && seed.cut < bytes.size()) bytes.resize(seed.cut);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: avi_fuzz_seeds <folder>\n");
        return 2;
    }
    const std::uint32_t xvid = FourCC("XVID");
    const Seed seeds[] = {
        {"finished", true, true, 0, 1u << 30, 512, 0},          {"killed", false, true, 0, 1u << 30, 512, 0},
        {"finished_avix", true, true, 0, 2048, 4, 0},           {"killed_avix", false, true, 0, 2048, 4, 0},
        {"finished_compressed", true, false, xvid, 4096, 4, 0}, {"killed_compressed", false, false, xvid, 4096, 4, 0},
        {"cut_in_a_chunk", true, true, 0, 2048, 4, 3000},
    };
    for (const Seed& seed : seeds) {
        const std::vector<std::uint8_t> bytes = Make(seed);
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".avi";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
