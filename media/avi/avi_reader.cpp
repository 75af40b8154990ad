#include "avi_reader.h"

#include "byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace tolvi::avi {
namespace {

constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;
constexpr std::uint32_t kLargestHeaderList = 64u << 20;  // far more than any hdrl holds
constexpr std::uint32_t kLargestStandardIndex = 64u << 20;

std::uint16_t U16(const std::uint8_t* at) { return std::uint16_t(at[0] | at[1] << 8); }
std::uint32_t U32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}
std::uint64_t U64(const std::uint8_t* at) { return U32(at) | std::uint64_t(U32(at + 4)) << 32; }
std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }

bool IsDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

// A stream chunk "##dc", "##db" or "##wb": its stream number, or -1.
int StreamOfChunk(std::uint32_t id) {
    const std::uint32_t a = id & 0xFF, b = id >> 8 & 0xFF, c = id >> 16 & 0xFF, d = id >> 24;
    if (!IsDigit(a) || !IsDigit(b)) return -1;
    const bool video = c == 'd' && (d == 'c' || d == 'b');
    const bool sound = c == 'w' && d == 'b';
    return video || sound ? int((a - '0') * 10 + (b - '0')) : -1;
}

// A standard index "ix##".
bool IsStandardIndex(std::uint32_t id) {
    return (id & 0xFF) == 'i' && (id >> 8 & 0xFF) == 'x' && IsDigit(id >> 16 & 0xFF) && IsDigit(id >> 24);
}

// Four printable characters: some chunk of the format (JUNK, idx1, a palette change...).
bool IsPrintable(std::uint32_t id) {
    for (int n = 0; n < 4; ++n) {
        const std::uint32_t c = id >> (8 * n) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// One strl list: strh, strf and indx.
ScannedStream ParseStreamList(const std::uint8_t* data, std::size_t size) {
    ScannedStream s;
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
        } else if (id == FourCC("indx") && length >= 8) {
            s.super_index_used = U32(body + 4);
        }
        at += 8 + Padded(length);
    }
    if (s.type == FourCC("vids")) {
        s.info.kind = StreamKind::Video;
        if (s.info.format.size() >= 12) {
            const auto width = std::int32_t(U32(s.info.format.data() + 4));
            const auto height = std::int32_t(U32(s.info.format.data() + 8));
            s.info.width = std::int16_t(std::clamp(width, 0, 32767));
            s.info.height = std::int16_t(std::clamp(height < 0 ? -height : height, 0, 32767));
        }
        if (s.info.format.size() >= 20) {
            const std::uint32_t compression = U32(s.info.format.data() + 16);
            s.info.compressed = compression != 0 && compression != 3;  // not BI_RGB, BI_BITFIELDS
        }
    } else {
        s.info.kind = StreamKind::Audio;
    }
    return s;
}

void ParseHeaders(const std::vector<std::uint8_t>& hdrl, AviScan& scan) {
    for (std::size_t at = 4; at + 8 <= hdrl.size();) {  // after the list type
        const std::uint32_t id = U32(hdrl.data() + at);
        const std::uint32_t length = U32(hdrl.data() + at + 4);
        if (length > hdrl.size() - at - 8) break;
        if (id == FourCC("LIST") && length >= 4 && U32(hdrl.data() + at + 8) == FourCC("strl"))
            scan.streams.push_back(ParseStreamList(hdrl.data() + at + 12, length - 4));
        at += 8 + Padded(length);
    }
    scan.has_headers = !scan.streams.empty();
}

class Walk {
public:
    Walk(const InputFile& file, AviScan& scan) : file_(file), scan_(scan) {}

    HRESULT Run(const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>* cancel);

private:
    HRESULT Read(std::uint64_t at, std::span<std::uint8_t> bytes) const { return file_.ReadAt(at, bytes); }
    HRESULT ReadStandardIndex(std::uint64_t at, std::uint32_t length);
    bool ChainIsWhole() const;

    struct List {
        std::uint64_t at;
        std::uint32_t size;
    };
    const InputFile& file_;
    AviScan& scan_;
    std::vector<List> riffs_;
    std::vector<List> movis_;
    std::unordered_set<std::uint64_t> delta_frames_;  // data offsets the standard indexes mark
    std::vector<bool> compressed_seen_;
    bool has_legacy_index_ = false;
};

HRESULT Walk::ReadStandardIndex(std::uint64_t at, std::uint32_t length) {
    if (length < 24 || length > kLargestStandardIndex) return S_OK;
    std::vector<std::uint8_t> index(length);
    if (const HRESULT hr = Read(at + 8, index); FAILED(hr)) return hr;
    if (U16(index.data()) != 2 || index[3] != 0x01) return S_OK;  // not an index of chunks
    const std::uint32_t entries = std::min<std::uint32_t>(U32(index.data() + 4), (length - 24) / 8);
    const std::uint64_t base = U64(index.data() + 12);
    for (std::uint32_t n = 0; n < entries; ++n) {
        const std::uint8_t* entry = index.data() + 24 + 8 * n;
        if (U32(entry + 4) & kDeltaFrameBit) delta_frames_.insert(base + U32(entry));
    }
    return S_OK;
}

HRESULT Walk::Run(const std::function<void(std::uint64_t)>& progress, const std::atomic<bool>* cancel) {
    const std::uint64_t size = file_.Size();
    scan_.file_size = size;
    std::uint8_t head[12] = {};
    if (size < 12) return S_OK;
    if (const HRESULT hr = Read(0, head); FAILED(hr)) return hr;
    if (U32(head) != FourCC("RIFF") || U32(head + 8) != FourCC("AVI ")) return S_OK;
    scan_.is_avi = true;
    riffs_.push_back({0, U32(head + 4)});

    std::uint64_t at = 12;
    std::uint64_t reported = 0;
    bool in_movi = false;
    while (at + 8 <= size) {
        if (cancel && cancel->load()) return S_OK;
        if (progress && at - reported >= (16u << 20)) {
            progress(at);
            reported = at;
        }
        const auto part = std::size_t(std::min<std::uint64_t>(12, size - at));
        if (const HRESULT hr = Read(at, {head, part}); FAILED(hr)) return hr;
        const std::uint32_t id = U32(head);
        const std::uint32_t length = U32(head + 4);
        const std::uint32_t type = part >= 12 ? U32(head + 8) : 0;
        const bool fits = at + 8 + length <= size;

        if (id == FourCC("RIFF")) {
            if (type != FourCC("AVIX")) break;
            riffs_.push_back({at, length});
            at += 12;
            continue;
        }
        if (id == FourCC("LIST") && (type == FourCC("movi") || type == FourCC("rec "))) {
            if (type == FourCC("movi")) movis_.push_back({at, length});
            in_movi = true;
            at += 12;
            continue;
        }
        if (id == FourCC("LIST") && type == FourCC("hdrl") && !scan_.has_headers) {
            if (!fits || length > kLargestHeaderList) break;
            std::vector<std::uint8_t> hdrl(length);
            if (const HRESULT hr = Read(at + 8, hdrl); FAILED(hr)) return hr;
            ParseHeaders(hdrl, scan_);
            compressed_seen_.assign(scan_.streams.size(), false);
            at += 8 + Padded(length);
            continue;
        }
        const int stream = StreamOfChunk(id);
        if (in_movi && stream >= 0 && std::size_t(stream) < scan_.streams.size()) {
            if (!fits) break;  // cut off by the end of what was written
            ScannedStream& s = scan_.streams[std::size_t(stream)];
            scan_.chunks.push_back({at + 8, length, std::uint16_t(stream), length > 0});
            s.chunks += 1;
            s.length += s.info.sample_size != 0 ? length / s.info.sample_size : 1;
            if (id >> 16 == ('d' | 'c' << 8)) compressed_seen_[std::size_t(stream)] = true;
            at += 8 + Padded(length);
            scan_.end_of_chunks = at;
            continue;
        }
        // Room reserved but never written, or bytes that are no chunk: the end of the data.
        if (!IsPrintable(id) || !fits) break;
        if (IsStandardIndex(id)) {
            if (const HRESULT hr = ReadStandardIndex(at, length); FAILED(hr)) return hr;
        } else if (id == FourCC("idx1") && riffs_.size() == 1) {
            has_legacy_index_ = true;
        }
        at += 8 + Padded(length);
    }

    for (auto& chunk : scan_.chunks)
        if (chunk.size > 0 && delta_frames_.count(chunk.offset)) chunk.keyframe = false;
    for (std::size_t n = 0; n < scan_.streams.size(); ++n)
        if (compressed_seen_[n]) scan_.streams[n].info.compressed = true;
    if (progress) progress(size);

    bool counts_agree = scan_.has_headers;
    bool indexed = has_legacy_index_;
    for (const auto& s : scan_.streams) {
        counts_agree = counts_agree && s.header_length == s.length;
        indexed = indexed || s.super_index_used > 0;
    }
    scan_.whole = counts_agree && indexed && ChainIsWhole();
    return S_OK;
}

// The RIFF segments follow each other by their sizes up to the end of the file, each with a
// movi list of a size that stays inside it.
bool Walk::ChainIsWhole() const {
    if (riffs_.empty() || riffs_.size() != movis_.size()) return false;
    std::uint64_t next = 0;
    for (std::size_t n = 0; n < riffs_.size(); ++n) {
        const List& riff = riffs_[n];
        const List& movi = movis_[n];
        const std::uint64_t end = riff.at + 8 + riff.size;
        if (riff.at != next || riff.size < 4 || movi.size < 4) return false;
        if (movi.at < riff.at || movi.at + 8 + movi.size > end) return false;
        next = Padded(end);
    }
    return next == scan_.file_size || next == scan_.file_size + 1;
}

}  // namespace

HRESULT ScanAvi(const InputFile& file, AviScan& scan, const std::function<void(std::uint64_t)>& progress,
                const std::atomic<bool>* cancel) {
    scan = AviScan{};
    return Walk(file, scan).Run(progress, cancel);
}

}  // namespace tolvi::avi
