#include "avi_reader.h"

#include "byte_buffer.h"

#include <algorithm>
#include <optional>

namespace tolvi::avi {
namespace {

constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;
constexpr std::uint32_t kHasIndex = 0x10;                // AVIF_HASINDEX
constexpr std::uint64_t kLargestHeaderList = 64u << 20;  // far more than any hdrl holds
constexpr std::uint8_t kListedByStandardIndex = 1;
constexpr std::uint8_t kListedByLegacyIndex = 2;

std::uint16_t U16(const std::uint8_t* at) { return std::uint16_t(at[0] | at[1] << 8); }
std::uint32_t U32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}
std::uint64_t U64(const std::uint8_t* at) { return U32(at) | std::uint64_t(U32(at + 4)) << 32; }
std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }

bool IsDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

// The stream number two digits at `shift` (in bits) of a chunk id give, or -1.
int NumberAt(std::uint32_t id, int shift) {
    const std::uint32_t a = id >> shift & 0xFF, b = id >> (shift + 8) & 0xFF;
    return IsDigit(a) && IsDigit(b) ? int((a - '0') * 10 + (b - '0')) : -1;
}

// A stream chunk "##dc", "##db" or "##wb": its stream number, or -1.
int StreamOfChunk(std::uint32_t id) {
    const std::uint32_t c = id >> 16 & 0xFF, d = id >> 24;
    const bool video = c == 'd' && (d == 'c' || d == 'b');
    const bool sound = c == 'w' && d == 'b';
    return video || sound ? NumberAt(id, 0) : -1;
}

// A standard index "ix##": the stream it indexes, or -1.
int StreamOfStandardIndex(std::uint32_t id) {
    return (id & 0xFF) == 'i' && (id >> 8 & 0xFF) == 'x' ? NumberAt(id, 16) : -1;
}

// Four printable characters: some chunk of the format (JUNK, idx1, a palette change...).
bool IsPrintable(std::uint32_t id) {
    for (int n = 0; n < 4; ++n) {
        const std::uint32_t c = id >> (8 * n) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Reads the file a block at a time, so that walking many small chunks costs few reads.
class Window {
public:
    static constexpr std::size_t kBlock = 64u << 10;
    explicit Window(const ByteSource& source)
        : source_(source), size_(source.Size()), bytes_(std::size_t(std::min<std::uint64_t>(kBlock, size_))) {}

    // The `count` bytes at `at`; `count` is at most kBlock and `at + count` inside the file.
    const std::uint8_t* At(std::uint64_t at, std::size_t count) {
        if (at < start_ || at + count > start_ + filled_) {
            start_ = at;
            filled_ = std::size_t(std::min<std::uint64_t>(bytes_.size(), size_ - at));
            source_.ReadAt(at, {bytes_.data(), filled_});
        }
        return bytes_.data() + (at - start_);
    }

private:
    const ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

struct SuperEntry {
    std::uint64_t offset;
    std::uint32_t size;
};

// What the walk tallies for each stream, beside ScannedStream.
struct Tally {
    std::vector<SuperEntry> super_index;  // the indx entries in use that lie inside it
    std::uint64_t first_riff_chunks = 0;
    std::uint64_t units = 0;      // by strh's sample size, where it has one
    bool partial_blocks = false;  // a chunk that is no whole number of samples
    bool empty_chunks = false;
    bool compressed_seen = false;    // "##dc" chunks
    bool super_index_bad = false;    // an entry that does not resolve
    std::uint64_t super_listed = 0;  // chunks its super index's standard indexes list
};

class Walk {
public:
    Walk(const ByteSource& file, AviScan& scan) : file_(file), scan_(scan), window_(file) {}

    void Run(const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>* cancel);

private:
    struct Segment {
        std::uint64_t at;
        std::uint32_t size;
        std::uint32_t movis = 0;
        std::uint64_t movi_at = 0;
        std::uint32_t movi_size = 0;
    };
    struct IndexChunk {
        std::uint64_t at;
        std::uint32_t size;
        int stream;
        int named_by = -1;  // the stream whose super index names it
    };
    struct Extent {
        std::uint64_t at;
        std::uint32_t size;
    };

    void ParseHeaders(const std::vector<std::uint8_t>& hdrl);
    void ParseStreamList(const std::uint8_t* data, std::size_t size);
    bool InsideMovi(std::uint64_t at, std::uint32_t size) const;
    ScannedChunk* ChunkAt(std::uint64_t data_offset);
    void ResolveStandardIndexes();
    void ResolveStandardIndex(IndexChunk& index);
    void ResolveLegacyIndex();
    bool ChainIsWhole() const;
    bool CountsAgree() const;
    bool IndexesAgree() const;

    const ByteSource& file_;
    AviScan& scan_;
    Window window_;
    std::vector<Tally> tallies_;
    std::vector<Segment> riffs_;
    std::vector<IndexChunk> standard_indexes_;
    std::optional<Extent> legacy_index_;
    std::vector<std::uint8_t> listed_;  // for each chunk: the indexes that list it
    std::uint64_t first_riff_chunks_ = 0;
    std::uint64_t walk_end_ = 0;
    bool strays_ = false;  // chunks the sizes of the lists do not account for
    bool has_avih_ = false;
    std::uint32_t avih_flags_ = 0, avih_frames_ = 0, avih_streams_ = 0;
    std::optional<std::uint32_t> dmlh_frames_;
    bool legacy_whole_ = false;
};

void Walk::ParseStreamList(const std::uint8_t* data, std::size_t size) {
    ScannedStream s;
    Tally tally;
    for (std::size_t at = 0; at + 8 <= size;) {
        const std::uint32_t id = U32(data + at);
        const std::uint32_t length = U32(data + at + 4);
        if (length > size - at - 8) break;
        const std::uint8_t* body = data + at + 8;
        if (id == FourCC("strh") && length >= 48) {
            s.type = U32(body);
            s.info.handler = U32(body + 4);
            s.info.scale = std::max<std::uint32_t>(1, U32(body + 20));
            s.info.rate = std::max<std::uint32_t>(1, U32(body + 24));
            s.start = U32(body + 28);
            s.header_length = U32(body + 32);
            s.info.sample_size = U32(body + 44);
        } else if (id == FourCC("strf")) {
            s.info.format.assign(body, body + length);
        } else if (id == FourCC("indx") && length >= 24) {
            s.super_index_used = U32(body + 4);
            if (U16(body) == 4 && body[3] == 0) {  // an index of indexes
                const std::uint64_t room = (length - 24) / 16;
                const std::uint64_t entries = std::min<std::uint64_t>(s.super_index_used, room);
                tally.super_index.reserve(std::size_t(entries));
                for (std::uint64_t n = 0; n < entries; ++n) {
                    const std::uint8_t* entry = body + 24 + 16 * n;
                    tally.super_index.push_back({U64(entry), U32(entry + 8)});
                }
            }
        }
        at += 8 + std::size_t(Padded(length));
    }
    if (s.type == FourCC("vids")) {
        s.info.kind = StreamKind::Video;
        if (s.info.format.size() >= 12) {
            const std::int64_t width = std::int32_t(U32(s.info.format.data() + 4));
            const std::int64_t height = std::int32_t(U32(s.info.format.data() + 8));
            s.info.width = std::int16_t(std::clamp<std::int64_t>(width, 0, 32767));
            s.info.height = std::int16_t(std::clamp<std::int64_t>(height < 0 ? -height : height, 0, 32767));
        }
        if (s.info.format.size() >= 20) {
            const std::uint32_t compression = U32(s.info.format.data() + 16);
            s.info.compressed = compression != 0 && compression != 3;  // not BI_RGB, BI_BITFIELDS
        }
    } else {
        s.info.kind = StreamKind::Audio;
    }
    scan_.streams.push_back(std::move(s));
    tallies_.push_back(std::move(tally));
}

void Walk::ParseHeaders(const std::vector<std::uint8_t>& hdrl) {
    for (std::size_t at = 4; at + 8 <= hdrl.size();) {  // after the list type
        const std::uint32_t id = U32(hdrl.data() + at);
        const std::uint32_t length = U32(hdrl.data() + at + 4);
        if (length > hdrl.size() - at - 8) break;
        const std::uint8_t* body = hdrl.data() + at + 8;
        const std::uint32_t type = length >= 4 ? U32(body) : 0;
        if (id == FourCC("avih") && length >= 40) {
            has_avih_ = true;
            avih_flags_ = U32(body + 12);
            avih_frames_ = U32(body + 16);
            avih_streams_ = U32(body + 24);
        } else if (id == FourCC("LIST") && type == FourCC("strl")) {
            if (scan_.streams.size() < kMaxStreams)
                ParseStreamList(body + 4, length - 4);
            else
                scan_.too_many_streams = true;
        } else if (id == FourCC("LIST") && type == FourCC("odml")) {
            for (std::size_t in = 4; in + 8 <= length;) {
                const std::uint32_t size = U32(body + in + 4);
                if (size > length - in - 8) break;
                if (U32(body + in) == FourCC("dmlh") && size >= 4) dmlh_frames_ = U32(body + in + 8);
                in += 8 + std::size_t(Padded(size));
            }
        }
        at += 8 + std::size_t(Padded(length));
    }
    scan_.has_headers = !scan_.streams.empty();
}

// The chunk of `size` bytes at `at` lies inside the movi list of its RIFF segment, as that
// list's size gives it.
bool Walk::InsideMovi(std::uint64_t at, std::uint32_t size) const {
    const Segment& riff = riffs_.back();
    return riff.movis == 1 && at >= riff.movi_at + 12 && at + 8 + size <= riff.movi_at + 8 + riff.movi_size;
}

void Walk::Run(const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>* cancel) {
    const std::uint64_t size = file_.Size();
    scan_.file_size = size;
    if (size < 12) return;
    const std::uint8_t* head = window_.At(0, 12);
    if (U32(head) != FourCC("RIFF") || U32(head + 8) != FourCC("AVI ")) return;
    scan_.is_avi = true;
    riffs_.push_back({0, U32(head + 4)});

    std::uint64_t at = 12;
    std::uint64_t reported = 0;
    const std::uint64_t step = std::max<std::uint64_t>(size / 200, 64u << 10);
    bool in_movi = false;
    while (at + 8 <= size) {
        if (cancel && cancel->load()) return;
        if (progress && at - reported >= step) {
            progress(at);
            reported = at;
        }
        const auto part = std::size_t(std::min<std::uint64_t>(12, size - at));
        head = window_.At(at, part);
        const std::uint32_t id = U32(head);
        const std::uint32_t length = U32(head + 4);
        const std::uint32_t type = part >= 12 ? U32(head + 8) : 0;
        const bool fits = length <= size - at - 8;

        if (id == FourCC("RIFF")) {
            if (type != FourCC("AVIX")) break;
            riffs_.push_back({at, length});
            in_movi = false;
            at += 12;
            continue;
        }
        if (id == FourCC("LIST") && (type == FourCC("movi") || type == FourCC("rec "))) {
            if (type == FourCC("movi")) {
                Segment& riff = riffs_.back();
                if (++riff.movis == 1) {
                    riff.movi_at = at;
                    riff.movi_size = length;
                }
            }
            in_movi = true;
            at += 12;
            continue;
        }
        if (id == FourCC("LIST") && type == FourCC("hdrl") && !scan_.has_headers) {
            if (!fits || length > kLargestHeaderList) break;
            std::vector<std::uint8_t> hdrl(length);
            file_.ReadAt(at + 8, hdrl);
            ParseHeaders(hdrl);
            at += 8 + Padded(length);
            continue;
        }
        const int stream = StreamOfChunk(id);
        if (in_movi && stream >= 0) {
            if (!fits) break;  // cut off by the end of what was written
            if (!InsideMovi(at, length)) strays_ = true;
            at += 8 + Padded(length);
            if (std::size_t(stream) >= scan_.streams.size()) {
                strays_ = true;  // of a stream the headers do not list
                continue;
            }
            ScannedStream& s = scan_.streams[std::size_t(stream)];
            Tally& tally = tallies_[std::size_t(stream)];
            scan_.chunks.push_back({at - Padded(length), length, std::uint8_t(stream), length > 0});
            s.chunks += 1;
            s.bytes += length;
            if (s.info.sample_size != 0) {
                tally.units += length / s.info.sample_size;
                tally.partial_blocks = tally.partial_blocks || length % s.info.sample_size != 0;
            }
            tally.empty_chunks = tally.empty_chunks || length == 0;
            tally.compressed_seen = tally.compressed_seen || id >> 16 == ('d' | 'c' << 8);
            if (riffs_.size() == 1) {
                tally.first_riff_chunks += 1;
                first_riff_chunks_ += 1;
            }
            scan_.end_of_chunks = std::min(at, size);
            continue;
        }
        // Room reserved but never written, or bytes that are no chunk: the end of the data.
        if (!IsPrintable(id) || !fits) break;
        if (stream >= 0) strays_ = true;  // a stream chunk outside the movi lists
        const int indexed = StreamOfStandardIndex(id);
        if (indexed >= 0 && in_movi) {
            if (!InsideMovi(at, length)) strays_ = true;
            standard_indexes_.push_back({at, length, indexed});
        } else if (id == FourCC("idx1")) {
            // The legacy index follows the first RIFF's movi list, inside that RIFF.
            const Segment& riff = riffs_.front();
            const bool placed = riffs_.size() == 1 && riff.movis == 1 && at >= riff.movi_at + 8 + riff.movi_size &&
                                at + 8 + length <= riff.at + 8 + riff.size;
            if (!placed || legacy_index_) strays_ = true;
            if (!legacy_index_) legacy_index_ = Extent{at, length};
        }
        at += 8 + Padded(length);
    }
    walk_end_ = at;

    for (std::size_t n = 0; n < scan_.streams.size(); ++n)
        if (tallies_[n].compressed_seen) scan_.streams[n].info.compressed = true;
    listed_.assign(scan_.chunks.size(), 0);
    ResolveStandardIndexes();
    ResolveLegacyIndex();
    if (progress) progress(size);
    scan_.whole = scan_.has_headers && !scan_.too_many_streams && !strays_ && walk_end_ == size && ChainIsWhole() &&
                  CountsAgree() && IndexesAgree();
}

ScannedChunk* Walk::ChunkAt(std::uint64_t data_offset) {
    auto& chunks = scan_.chunks;
    const auto found = std::lower_bound(chunks.begin(), chunks.end(), data_offset,
                                        [](const ScannedChunk& c, std::uint64_t at) { return c.offset < at; });
    return found != chunks.end() && found->offset == data_offset ? &*found : nullptr;
}

// The standard indexes mark the delta frames of compressed video (in a killed file too, where
// no super index names them yet); those that a stream's super index names must list each of
// its chunks once.
void Walk::ResolveStandardIndexes() {
    auto& indexes = standard_indexes_;  // in file order
    for (std::size_t s = 0; s < scan_.streams.size(); ++s) {
        Tally& tally = tallies_[s];
        if (tally.super_index.size() != scan_.streams[s].super_index_used) tally.super_index_bad = true;
        for (const SuperEntry& entry : tally.super_index) {
            const auto found = std::lower_bound(indexes.begin(), indexes.end(), entry.offset,
                                                [](const IndexChunk& c, std::uint64_t at) { return c.at < at; });
            if (found == indexes.end() || found->at != entry.offset || std::uint64_t(found->size) + 8 != entry.size ||
                found->stream != int(s) || found->named_by >= 0) {
                tally.super_index_bad = true;
                continue;
            }
            found->named_by = int(s);
        }
    }
    for (IndexChunk& index : indexes) ResolveStandardIndex(index);
}

void Walk::ResolveStandardIndex(IndexChunk& index) {
    Tally* named = index.named_by >= 0 ? &tallies_[std::size_t(index.named_by)] : nullptr;
    const auto fail = [&] {
        if (named) named->super_index_bad = true;
    };
    if (index.size < 24) return fail();
    const std::uint8_t* header = window_.At(index.at + 8, 24);
    const std::uint32_t used = U32(header + 4);
    const std::uint32_t chunk_id = U32(header + 8);
    const std::uint64_t base = U64(header + 12);
    if (U16(header) != 2 || header[3] != 0x01) return fail();  // not an index of chunks
    const std::uint64_t room = (index.size - 24) / 8;
    if (used > room || NumberAt(chunk_id, 0) != index.stream) fail();
    const std::uint64_t entries = std::min<std::uint64_t>(used, room);
    for (std::uint64_t n = 0; n < entries; ++n) {
        const std::uint8_t* entry = window_.At(index.at + 32 + 8 * n, 8);
        const std::uint32_t size = U32(entry + 4) & ~kDeltaFrameBit;
        ScannedChunk* chunk = ChunkAt(base + U32(entry));
        if (!chunk || chunk->stream != index.stream || chunk->size != size) {
            fail();
            continue;
        }
        if ((U32(entry + 4) & kDeltaFrameBit) && chunk->size > 0) chunk->keyframe = false;
        if (!named) continue;
        std::uint8_t& listed = listed_[std::size_t(chunk - scan_.chunks.data())];
        if (listed & kListedByStandardIndex) fail();
        listed |= kListedByStandardIndex;
        named->super_listed += 1;
    }
}

// idx1 lists every chunk of the first RIFF, its offsets counted from the movi list's type (or,
// as some writers give them, from the file's start: the first entry tells which).
void Walk::ResolveLegacyIndex() {
    if (!legacy_index_) return;
    const Segment& riff = riffs_.front();
    if (riff.movis == 0) return;
    const std::uint64_t movi = riff.movi_at + 8;
    const std::uint64_t entries = legacy_index_->size / 16;
    std::optional<std::uint64_t> base;
    std::uint64_t listed = 0;
    bool bad = false;
    for (std::uint64_t n = 0; n < entries; ++n) {
        const std::uint8_t* entry = window_.At(legacy_index_->at + 8 + 16 * n, 16);
        const int stream = NumberAt(U32(entry), 0);
        if (stream < 0) continue;  // not a stream chunk's entry
        const std::uint64_t offset = U32(entry + 8);
        if (!base) base = ChunkAt(movi + offset + 8) ? movi : 0;
        ScannedChunk* chunk = ChunkAt(*base + offset + 8);
        if (!chunk || chunk->stream != stream || chunk->size != U32(entry + 12)) {
            bad = true;
            continue;
        }
        std::uint8_t& marks = listed_[std::size_t(chunk - scan_.chunks.data())];
        if (marks & kListedByLegacyIndex) bad = true;
        marks |= kListedByLegacyIndex;
        ++listed;
    }
    legacy_whole_ = !bad && listed == first_riff_chunks_;
}

// The RIFF segments follow each other by their sizes up to the end of the file, each with one
// movi list of a size that stays inside it.
bool Walk::ChainIsWhole() const {
    std::uint64_t next = 0;
    for (const Segment& riff : riffs_) {
        const std::uint64_t end = riff.at + 8 + riff.size;
        if (riff.at != next || riff.size < 4 || riff.movis != 1 || riff.movi_size < 4) return false;
        if (riff.movi_at < riff.at || riff.movi_at + 8 + riff.movi_size > end) return false;
        next = Padded(end);
    }
    return !riffs_.empty() && next == scan_.file_size;
}

// avih, dmlh and each strh count what the chunks hold: a video stream one frame a chunk, a
// stream with a sample size whole samples.
bool Walk::CountsAgree() const {
    if (!has_avih_ || avih_streams_ != scan_.streams.size()) return false;
    for (std::size_t n = 0; n < scan_.streams.size(); ++n) {
        const ScannedStream& s = scan_.streams[n];
        const Tally& tally = tallies_[n];
        if (s.info.sample_size == 0) {
            if (s.header_length != s.chunks) return false;
        } else {
            if (tally.partial_blocks || s.header_length != tally.units) return false;
            const bool video = s.type == FourCC("vids");
            if (video && (tally.units != s.chunks || tally.empty_chunks)) return false;
        }
    }
    const auto video = std::find_if(scan_.streams.begin(), scan_.streams.end(),
                                    [](const ScannedStream& s) { return s.type == FourCC("vids"); });
    if (video != scan_.streams.end()) {
        const auto n = std::size_t(video - scan_.streams.begin());
        if (avih_frames_ != tallies_[n].first_riff_chunks) return false;
        if (dmlh_frames_ && *dmlh_frames_ != video->chunks) return false;
    }
    return true;
}

// Every index there is resolves to the chunks, and together they list them all: idx1 the
// first RIFF's, each stream's super index its own.
bool Walk::IndexesAgree() const {
    if (legacy_index_ ? !legacy_whole_ : (avih_flags_ & kHasIndex) != 0) return false;
    bool all_listed = true;
    for (std::size_t n = 0; n < scan_.streams.size(); ++n) {
        const Tally& tally = tallies_[n];
        const bool listed = !tally.super_index_bad && tally.super_listed == scan_.streams[n].chunks;
        if (scan_.streams[n].super_index_used > 0 && !listed) return false;
        all_listed = all_listed && listed;
    }
    return all_listed || (riffs_.size() == 1 && legacy_whole_);
}

}  // namespace

void ScanAvi(const ByteSource& file, AviScan& scan, const std::function<void(std::uint64_t)>& progress,
             const std::atomic<bool>* cancel) {
    scan = AviScan{};
    Walk(file, scan).Run(progress, cancel);
}

}  // namespace tolvi::avi
