#include "avi_rebuild.h"

#include "avi_writer.h"
#include "byte_buffer.h"

#include <algorithm>

namespace tolvi::avi {
namespace {

constexpr std::uint32_t kLargestChunk = 0x7FFFFFFFu;  // what the AVI writer takes
constexpr std::size_t kShortestVideoFormat = 40;      // BITMAPINFOHEADER
constexpr std::size_t kShortestSoundFormat = 14;      // WAVEFORMAT

// Reads the chunks in file order a large block at a time: few reads for many small chunks.
class ChunkReader {
public:
    static constexpr std::size_t kBlock = 8u << 20;
    explicit ChunkReader(const ByteSource& source) : source_(source), size_(source.Size()) {}

    std::span<const std::uint8_t> Read(std::uint64_t offset, std::uint32_t size) {
        if (size > kBlock) {
            large_.resize(size);
            source_.ReadAt(offset, large_);
            return large_;
        }
        if (offset < start_ || offset + size > start_ + filled_) {
            if (block_.empty()) block_.resize(std::size_t(std::min<std::uint64_t>(kBlock, size_)));
            start_ = offset;
            filled_ = std::size_t(std::min<std::uint64_t>(block_.size(), size_ - offset));
            source_.ReadAt(offset, {block_.data(), filled_});
        }
        return {block_.data() + (offset - start_), size};
    }

private:
    const ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> large_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace

AviRebuild::AviRebuild(const ByteSource& source, RebuildProgress progress, const std::atomic<bool>* cancel)
    : source_(source), progress_(std::move(progress)), cancel_(cancel) {
    const std::uint64_t size = std::max<std::uint64_t>(source.Size(), 1);
    total_ = size / 10 + size;
    ScanAvi(
        source, scan_, [this](std::uint64_t at) { Report(at / 10); }, cancel);
    if (!scan_.is_avi) return;
    if (scan_.too_many_streams) {
        verdict_ = RebuildVerdict::TooManyStreams;
    } else if (scan_.whole) {
        verdict_ = RebuildVerdict::Whole;
    } else if (!scan_.has_headers) {
        verdict_ = RebuildVerdict::NoHeaders;
    } else {
        Plan();
        const bool any = std::any_of(scan_.chunks.begin(), scan_.chunks.end(),
                                     [this](const ScannedChunk& c) { return IsCopied(c); });
        verdict_ = copied_.empty() || !any ? RebuildVerdict::NothingToCopy : RebuildVerdict::Copy;
    }
}

void AviRebuild::Report(std::uint64_t done) {
    if (progress_) progress_(std::min(done, total_), total_);
}

void AviRebuild::Plan() {
    // The bytes of each sound stream that whole blocks of its sample size hold.
    std::vector<std::uint64_t> whole_blocks(scan_.streams.size());
    for (const auto& chunk : scan_.chunks) {
        const std::uint32_t block = scan_.streams[chunk.stream].info.sample_size;
        if (block != 0) whole_blocks[chunk.stream] += chunk.size / block * block;
    }
    plans_.assign(scan_.streams.size(), {});
    for (std::size_t n = 0; n < scan_.streams.size(); ++n) {
        const ScannedStream& s = scan_.streams[n];
        StreamInfo info = s.info;
        if (s.type == FourCC("vids")) {
            if (info.format.size() < kShortestVideoFormat) continue;
            info.sample_size = 0;  // one frame a chunk
        } else if (s.type == FourCC("auds")) {
            if (info.format.size() < kShortestSoundFormat) continue;
            if (info.sample_size != 0 && whole_blocks[n] == 0) info.sample_size = 0;  // no whole block
            plans_[n].block = info.sample_size;
        } else {
            continue;
        }
        plans_[n].copied_as = copied_.size();
        copied_.push_back(std::move(info));
        starts_.push_back(s.start);
    }
}

std::uint32_t AviRebuild::CopiedSize(const ScannedChunk& chunk) const {
    const std::uint32_t block = plans_[chunk.stream].block;
    return block != 0 ? chunk.size / block * block : chunk.size;
}

bool AviRebuild::IsCopied(const ScannedChunk& chunk) const {
    const StreamPlan& plan = plans_[chunk.stream];
    if (!plan.copied_as) return false;
    const std::uint32_t size = CopiedSize(chunk);
    const bool sound = copied_[*plan.copied_as].kind == StreamKind::Audio;
    return size <= kLargestChunk && (size > 0 || !sound);
}

// Room in each super index for every standard index the copy will hold (one per
// `index_interval` chunks of a stream, one more at the end of each RIFF segment), for a file
// the size of the copy: its chunks and their index entries.
WriterOptions AviRebuild::CopyOptions() const {
    WriterOptions options;
    std::uint64_t bytes = 1u << 20;  // the headers
    std::vector<std::uint64_t> chunks(copied_.size());
    for (const auto& info : copied_) bytes += info.format.size();
    for (const auto& chunk : scan_.chunks) {
        if (!IsCopied(chunk)) continue;
        const std::uint64_t size = CopiedSize(chunk);
        bytes += 8 + size + (size & 1) + 8 + 16;
        chunks[*plans_[chunk.stream].copied_as] += 1;
    }
    options.max_file_size = bytes + options.riff_limit;
    const std::uint64_t segments = bytes / (options.riff_limit / 2) + 2;
    std::uint64_t needed = 0;
    for (const std::uint64_t count : chunks) needed = std::max(needed, count / options.index_interval + 1);
    options.super_index_entries = std::uint32_t(std::min<std::uint64_t>(needed + segments + 4, 1u << 20));
    return options;
}

bool AviRebuild::WriteCopy(ByteSink& sink) {
    if (verdict_ != RebuildVerdict::Copy) return false;
    AviWriter writer(sink, copied_, CopyOptions());
    for (std::size_t n = 0; n < starts_.size(); ++n) writer.SetStreamStart(n, starts_[n]);
    ChunkReader reader(source_);
    const std::uint64_t walked = total_ - std::max<std::uint64_t>(source_.Size(), 1);
    const std::uint64_t step = std::max<std::uint64_t>(source_.Size() / 200, 64u << 10);
    std::uint64_t reported = 0;
    for (const auto& chunk : scan_.chunks) {
        if (Cancelled()) return false;
        if (!IsCopied(chunk)) continue;
        const std::uint32_t size = CopiedSize(chunk);
        writer.WriteChunk(*plans_[chunk.stream].copied_as, reader.Read(chunk.offset, size), chunk.keyframe);
        const std::uint64_t at = chunk.offset + chunk.size;
        if (at - reported >= step) {
            Report(walked + at);
            reported = at;
        }
    }
    writer.Finish();
    for (std::size_t n = 0; n < copied_.size(); ++n) {
        if (copied_[n].kind == StreamKind::Video && counts_.video_frames == 0) {
            counts_.video_frames = writer.StreamLength(n);
            counts_.seconds = double(writer.StreamLength(n)) * copied_[n].scale / copied_[n].rate;
        }
        if (copied_[n].kind == StreamKind::Audio && counts_.sound_blocks == 0)
            counts_.sound_blocks = writer.StreamLength(n);
    }
    counts_.bytes_left_out = scan_.file_size - scan_.end_of_chunks;
    return true;
}

}  // namespace tolvi::avi
