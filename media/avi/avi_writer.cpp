#include "avi_writer.h"

#include "byte_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <stdexcept>

namespace tolvi::avi {
namespace {

constexpr std::uint32_t kHasIndex = 0x10;         // AVIF_HASINDEX
constexpr std::uint32_t kIsInterleaved = 0x100;   // AVIF_ISINTERLEAVED
constexpr std::uint32_t kTrustChunkType = 0x800;  // AVIF_TRUSTCKTYPE
constexpr std::uint32_t kKeyframeFlag = 0x10;     // AVIIF_KEYFRAME
constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
constexpr std::uint32_t kStandardIndexHeader = 32;  // ix## header including fourcc and size
constexpr std::uint32_t kStandardIndexEntry = 8;
constexpr std::uint32_t kLegacyIndexEntry = 16;
constexpr std::uint32_t kSuperIndexEntrySize = 16;
constexpr std::uint32_t kDmlhSize = 248;
constexpr std::uint64_t kUnknownSegments = 1024;  // of 1 GB: 1 TB
// At most 4 MB of super index a stream: the segments of a 256 TB file.
constexpr std::uint64_t kMaxSuperIndexEntries = 1ull << 18;
constexpr long kFileTooLarge = long(0x800700DFu);  // HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)

std::uint32_t StreamFourCC(std::size_t number, char a, char b) {
    const char text[5] = {char('0' + number / 10), char('0' + number % 10), a, b, 0};
    return FourCC(text);
}

std::uint32_t Padded(std::size_t size) { return std::uint32_t(size + (size & 1)); }

std::uint64_t StandardIndexSize(std::size_t entries) {
    return entries == 0 ? 0 : kStandardIndexHeader + kStandardIndexEntry * std::uint64_t(entries);
}

}  // namespace

AviWriter::AviWriter(ByteSink& sink, std::vector<StreamInfo> streams, WriterOptions options)
    : sink_(sink), options_(options) {
    if (streams.empty() || streams.size() > 99) throw std::invalid_argument("AVI needs 1 to 99 streams");
    if (options_.index_interval == 0) options_.index_interval = 1;
    if (options_.riff_limit == 0) options_.riff_limit = 1;
    // Every segment the file can reach ends with one standard index a stream: the super
    // index has an entry for each, beside the room for the indexes written in between.
    // Rounded up to a power of two, so the headers keep their size while the free room varies.
    max_segments_ = kUnknownSegments;
    if (options_.max_file_size != 0) {
        const std::uint64_t reach = options_.max_file_size / options_.riff_limit + 2;
        max_segments_ = std::bit_ceil(reach);
    }
    super_capacity_ = std::uint32_t(
        std::min<std::uint64_t>(std::uint64_t(options_.super_index_entries) + max_segments_, kMaxSuperIndexEntries));
    for (std::size_t n = 0; n < streams.size(); ++n) {
        Stream stream;
        stream.info = std::move(streams[n]);
        if (stream.info.kind == StreamKind::Video)
            stream.chunk_id = StreamFourCC(n, 'd', stream.info.compressed ? 'c' : 'b');
        else
            stream.chunk_id = StreamFourCC(n, 'w', 'b');
        const char ix[5] = {'i', 'x', char('0' + n / 10), char('0' + n % 10), 0};
        stream.index_id = FourCC(ix);
        streams_.push_back(std::move(stream));
    }
    ByteBuffer start;
    start.U32(FourCC("RIFF"));
    start.U32(0);
    start.U32(FourCC("AVI "));
    const auto headers = BuildHeaders();
    header_size_ = headers.size();
    start.Bytes(headers);
    movi_start_ = start.Size();
    start.U32(FourCC("LIST"));
    start.U32(0);
    start.U32(FourCC("movi"));
    Write(0, start.View());
    end_ = start.Size();
    riff_start_ = 0;
    riff_count_ = 1;
    segment_open_ = true;
}

std::vector<std::uint8_t> AviWriter::BuildHeaders() const {
    const Stream* video = nullptr;
    for (const auto& s : streams_)
        if (s.info.kind == StreamKind::Video) {
            video = &s;
            break;
        }

    std::uint32_t largest = 0;
    double bytes_per_second = 0;
    for (const auto& s : streams_) {
        largest = std::max(largest, s.largest_chunk);
        const double units_per_second = double(s.info.rate) / double(std::max<std::uint32_t>(1, s.info.scale));
        bytes_per_second +=
            s.info.sample_size != 0 ? units_per_second * s.info.sample_size : units_per_second * s.largest_chunk;
    }
    const bool has_index = options_.legacy_index && !legacy_index_lost_;

    ByteBuffer b;
    const auto hdrl = b.Open(FourCC("LIST"), FourCC("hdrl"));
    const auto avih = b.Open(FourCC("avih"));
    // Microseconds a frame, which a rate of one frame in hours does not fit.
    const double frame_us =
        video ? 1000000.0 * video->info.scale / std::max<std::uint32_t>(1, video->info.rate) + 0.5 : 0.0;
    b.U32(std::uint32_t(std::min(frame_us, 4294967295.0)));
    b.U32(std::uint32_t(std::min(bytes_per_second, 4294967295.0)));
    b.U32(0);  // padding granularity
    b.U32((has_index ? kHasIndex : 0) | kIsInterleaved | kTrustChunkType);
    b.U32(std::uint32_t(video ? video->first_riff_length : 0));  // frames in the first RIFF
    b.U32(0);                                                    // initial frames
    b.U32(std::uint32_t(streams_.size()));
    b.U32(largest == 0 ? 0 : largest + 8);
    b.U32(video ? std::uint32_t(video->info.width) : 0);
    b.U32(video ? std::uint32_t(std::abs(int(video->info.height))) : 0);
    b.Zeros(16);
    b.Close(avih);

    for (const auto& s : streams_) {
        const auto strl = b.Open(FourCC("LIST"), FourCC("strl"));
        const auto strh = b.Open(FourCC("strh"));
        b.U32(s.info.kind == StreamKind::Video ? FourCC("vids") : FourCC("auds"));
        b.U32(s.info.handler);
        b.U32(0);  // flags
        b.U16(0);  // priority
        b.U16(0);  // language
        b.U32(0);  // initial frames
        b.U32(s.info.scale);
        b.U32(s.info.rate);
        b.U32(s.start);
        b.U32(std::uint32_t(std::min<std::uint64_t>(s.length, 0xFFFFFFFFu)));
        b.U32(s.largest_chunk);
        b.U32(0xFFFFFFFFu);  // quality: default
        b.U32(s.info.sample_size);
        b.I16(0);
        b.I16(0);
        b.I16(s.info.width);
        b.I16(std::int16_t(std::abs(int(s.info.height))));
        b.Close(strh);

        const auto strf = b.Open(FourCC("strf"));
        b.Bytes(s.info.format);
        b.Close(strf);

        const auto indx = b.Open(FourCC("indx"));
        b.U16(4);  // longs per entry
        b.U8(0);   // sub type
        b.U8(kIndexOfIndexes);
        const auto used = std::min<std::size_t>(s.super_index.size(), super_capacity_);
        b.U32(std::uint32_t(used));
        b.U32(s.chunk_id);
        b.Zeros(12);
        for (std::size_t n = 0; n < super_capacity_; ++n) {
            if (n < used) {
                b.U64(s.super_index[n].offset);
                b.U32(s.super_index[n].size);
                b.U32(s.super_index[n].duration);
            } else {
                b.Zeros(kSuperIndexEntrySize);
            }
        }
        b.Close(indx);
        b.Close(strl);
    }

    const auto odml = b.Open(FourCC("LIST"), FourCC("odml"));
    const auto dmlh = b.Open(FourCC("dmlh"));
    b.U32(std::uint32_t(video ? std::min<std::uint64_t>(video->length, 0xFFFFFFFFu) : 0));
    b.Zeros(kDmlhSize - 4);
    b.Close(dmlh);
    b.Close(odml);
    b.Close(hdrl);
    return {b.View().begin(), b.View().end()};
}

std::uint64_t AviWriter::PendingIndexSize() const {
    std::uint64_t size = 0;
    for (const auto& s : streams_) size += StandardIndexSize(s.pending.size());
    return size;
}

void AviWriter::SetStreamStart(std::size_t stream, std::uint32_t start) { streams_.at(stream).start = start; }

void AviWriter::WriteChunk(std::size_t number, std::span<const std::uint8_t> data, bool keyframe) {
    if (finished_) throw std::logic_error("AVI file already finished");
    Stream& stream = streams_.at(number);
    if (data.size() > 0x7FFFFFFFu) throw std::invalid_argument("chunk too large for AVI");

    // A full standard index goes into the movi list now, in the room kept for it, while the
    // super index has room beside the entries kept for the segment ends to come.
    if (stream.pending.size() >= options_.index_interval && SuperIndexRoomForIntervalIndex(stream))
        WriteStandardIndex(stream);

    // What this chunk adds to the segment: itself, its standard and idx1 index entries.
    const std::uint64_t chunk_size = 8 + Padded(data.size());
    const std::uint64_t entry_size = kStandardIndexEntry + (stream.pending.empty() ? kStandardIndexHeader : 0);
    const std::uint64_t legacy = HasLegacyIndexRoom() ? 8 + kLegacyIndexEntry * (legacy_index_.size() + 1) : 0;
    const bool segment_has_chunks = end_ > movi_start_ + 12;
    if (segment_has_chunks &&
        end_ + chunk_size + PendingIndexSize() + entry_size + legacy - riff_start_ > options_.riff_limit) {
        // A file far longer than the disk it started on had room for (the disk grew): once no
        // super index could list another segment, the recording ends here, whole.
        if (!SuperIndexRoomForNewSegment()) throw WriteError(kFileTooLarge, "the AVI file's index is full");
        CloseSegment();
        OpenSegment();
    }

    // The chunk, then the room for the index entries pending after it. Nothing counts
    // until both are written: a failure leaves the file as it was after the last chunk.
    const std::uint64_t at = end_;
    ByteBuffer header;
    header.U32(stream.chunk_id);
    header.U32(std::uint32_t(data.size()));
    Write(at, header.View());
    if (!data.empty()) Write(at + 8, data);
    if (data.size() % 2 != 0) {
        const std::uint8_t pad = 0;
        Write(at + 8 + data.size(), {&pad, 1});
    }
    const std::uint64_t entry_room = kStandardIndexEntry + (stream.pending.empty() ? kStandardIndexHeader : 0);
    Reserve(at + chunk_size + PendingIndexSize() + entry_room);

    end_ = at + chunk_size;
    const auto size = std::uint32_t(data.size());
    stream.pending.push_back({at + 8, size, keyframe});
    const std::uint64_t units = stream.info.sample_size != 0 ? size / stream.info.sample_size : 1;
    stream.pending_duration += units;
    stream.length += units;
    stream.chunks += 1;
    stream.largest_chunk = std::max(stream.largest_chunk, size);
    if (riff_count_ == 1) stream.first_riff_length += units;
    if (HasLegacyIndexRoom()) {
        legacy_index_.push_back(
            {stream.chunk_id, keyframe ? kKeyframeFlag : 0, std::uint32_t(at - (movi_start_ + 8)), size});
    }
}

// Room for this index, the current segment's end and one entry for every segment to come.
bool AviWriter::SuperIndexRoomForIntervalIndex(const Stream& stream) const {
    const std::uint64_t to_come = max_segments_ > riff_count_ ? max_segments_ - riff_count_ : 0;
    return stream.super_index.size() + 2 + to_come <= super_capacity_;
}

// Every stream can list the current segment's end and the next one's.
bool AviWriter::SuperIndexRoomForNewSegment() const {
    return std::all_of(streams_.begin(), streams_.end(),
                       [&](const Stream& s) { return s.super_index.size() + 2 <= super_capacity_; });
}

std::vector<std::uint8_t> AviWriter::BuildStandardIndex(const Stream& stream) const {
    ByteBuffer b;
    const auto ix = b.Open(stream.index_id);
    b.U16(2);  // longs per entry
    b.U8(0);
    b.U8(kIndexOfChunks);
    b.U32(std::uint32_t(stream.pending.size()));
    b.U32(stream.chunk_id);
    b.U64(riff_start_);  // base offset: entries are relative to this segment's RIFF
    b.U32(0);
    for (const auto& e : stream.pending) {
        b.U32(std::uint32_t(e.data_offset - riff_start_));
        b.U32(e.size | (e.keyframe ? 0 : kDeltaFrameBit));
    }
    b.Close(ix);
    return {b.View().begin(), b.View().end()};
}

void AviWriter::WriteStandardIndex(Stream& stream) {
    if (stream.pending.empty()) return;
    const auto bytes = BuildStandardIndex(stream);
    Write(end_, bytes);
    stream.super_index.push_back({end_, std::uint32_t(bytes.size()), std::uint32_t(stream.pending_duration)});
    end_ += bytes.size();
    stream.pending.clear();
    stream.pending_duration = 0;
}

std::vector<std::uint8_t> AviWriter::BuildLegacyIndex() const {
    ByteBuffer b;
    const auto idx1 = b.Open(FourCC("idx1"));
    for (const auto& e : legacy_index_) {
        b.U32(e.chunk_id);
        b.U32(e.flags);
        b.U32(e.offset);
        b.U32(e.size);
    }
    b.Close(idx1);
    return {b.View().begin(), b.View().end()};
}

void AviWriter::WriteLegacyIndex() {
    const auto bytes = BuildLegacyIndex();
    Write(end_, bytes);
    end_ += bytes.size();
    legacy_index_written_ = true;
    legacy_index_.clear();
    legacy_index_.shrink_to_fit();
}

void AviWriter::CloseSegment() {
    for (auto& s : streams_) WriteStandardIndex(s);
    Patch32(movi_start_ + 4, std::uint32_t(end_ - movi_start_ - 8));
    segment_open_ = false;
    if (HasLegacyIndexRoom() && !legacy_index_written_) WriteLegacyIndex();
    Patch32(riff_start_ + 4, std::uint32_t(end_ - riff_start_ - 8));
}

void AviWriter::OpenSegment() {
    ByteBuffer b;
    b.U32(FourCC("RIFF"));
    b.U32(0);
    b.U32(FourCC("AVIX"));
    b.U32(FourCC("LIST"));
    b.U32(0);
    b.U32(FourCC("movi"));
    Write(end_, b.View());
    riff_start_ = end_;
    movi_start_ = end_ + 12;
    end_ += b.Size();
    ++riff_count_;
    segment_open_ = true;
}

void AviWriter::Finish() {
    if (finished_) return;
    if (segment_open_) CloseSegment();
    const auto headers = BuildHeaders();
    if (headers.size() != header_size_) throw std::logic_error("AVI headers changed size");
    Write(12, headers);
    finished_ = true;
}

void AviWriter::Salvage() noexcept {
    if (finished_) return;
    finished_ = true;
    // Each step on its own: one that fails still leaves the others to do their part.
    try {
        if (segment_open_) {
            for (auto& s : streams_)
                if (end_ + StandardIndexSize(s.pending.size()) <= written_) WriteStandardIndex(s);
            Patch32(movi_start_ + 4, std::uint32_t(end_ - movi_start_ - 8));
            segment_open_ = false;
        }
    } catch (...) {
    }
    if (HasLegacyIndexRoom() && !legacy_index_written_) {
        // idx1 has no reserved room: it stays only where the failed write left enough.
        const std::uint64_t size = 8 + kLegacyIndexEntry * std::uint64_t(legacy_index_.size());
        try {
            if (end_ + size <= written_)
                WriteLegacyIndex();
            else
                legacy_index_lost_ = true;
        } catch (...) {
            legacy_index_lost_ = true;
        }
    }
    try {
        Patch32(riff_start_ + 4, std::uint32_t(end_ - riff_start_ - 8));
        Write(12, BuildHeaders());
    } catch (...) {
    }
    // What follows (a chunk cut off, the unused room) is not part of the file.
    sink_.Truncate(end_);
}

void AviWriter::Reserve(std::uint64_t end) {
    static const std::array<std::uint8_t, 4096> zeros{};
    while (written_ < end) {
        const auto part = std::size_t(std::min<std::uint64_t>(end - written_, zeros.size()));
        Write(written_, {zeros.data(), part});
    }
}

void AviWriter::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    sink_.WriteAt(offset, bytes);
    written_ = std::max(written_, offset + bytes.size());
}

void AviWriter::Patch32(std::uint64_t offset, std::uint32_t value) {
    ByteBuffer b;
    b.U32(value);
    Write(offset, b.View());
}

}  // namespace tolvi::avi
