#include "avi_writer.h"

#include "byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tolvi::avi {
namespace {

constexpr std::uint32_t kHasIndex = 0x10;        // AVIF_HASINDEX
constexpr std::uint32_t kIsInterleaved = 0x100;  // AVIF_ISINTERLEAVED
constexpr std::uint32_t kTrustChunkType = 0x800; // AVIF_TRUSTCKTYPE
constexpr std::uint32_t kKeyframeFlag = 0x10;    // AVIIF_KEYFRAME
constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
constexpr std::uint32_t kStandardIndexHeader = 32;  // ix## header including fourcc and size
constexpr std::uint32_t kSuperIndexEntrySize = 16;
constexpr std::uint32_t kDmlhSize = 248;

std::uint32_t streamFourcc(std::size_t number, char a, char b) {
    const char text[5] = {char('0' + number / 10), char('0' + number % 10), a, b, 0};
    return fourcc(text);
}

std::uint32_t padded(std::size_t size) { return std::uint32_t(size + (size & 1)); }

}  // namespace

AviWriter::AviWriter(ByteSink& sink, std::vector<StreamInfo> streams, WriterOptions options)
    : sink_(sink), options_(options) {
    if (streams.empty() || streams.size() > 99) throw std::invalid_argument("AVI needs 1 to 99 streams");
    for (std::size_t n = 0; n < streams.size(); ++n) {
        Stream stream;
        stream.info = std::move(streams[n]);
        if (stream.info.kind == StreamKind::Video)
            stream.chunkId = streamFourcc(n, 'd', stream.info.compressed ? 'c' : 'b');
        else
            stream.chunkId = streamFourcc(n, 'w', 'b');
        const char ix[5] = {'i', 'x', char('0' + n / 10), char('0' + n % 10), 0};
        stream.indexId = fourcc(ix);
        streams_.push_back(std::move(stream));
    }
    ByteBuffer riff;
    riff.u32(fourcc("RIFF"));
    riff.u32(0);
    riff.u32(fourcc("AVI "));
    append(riff.view());
    const auto headers = buildHeaders();
    headerSize_ = headers.size();
    append(headers);
    riffStart_ = 0;
    riffCount_ = 1;
    ByteBuffer movi;
    moviStart_ = end_;
    movi.u32(fourcc("LIST"));
    movi.u32(0);
    movi.u32(fourcc("movi"));
    append(movi.view());
}

std::vector<std::uint8_t> AviWriter::buildHeaders() const {
    const Stream* video = nullptr;
    for (const auto& s : streams_)
        if (s.info.kind == StreamKind::Video) { video = &s; break; }

    std::uint32_t largest = 0;
    double bytesPerSecond = 0;
    for (const auto& s : streams_) {
        largest = std::max(largest, s.largestChunk);
        const double unitsPerSecond = double(s.info.rate) / double(std::max<std::uint32_t>(1, s.info.scale));
        bytesPerSecond += s.info.sampleSize != 0 ? unitsPerSecond * s.info.sampleSize
                                                 : unitsPerSecond * s.largestChunk;
    }

    ByteBuffer b;
    const auto hdrl = b.open(fourcc("LIST"), fourcc("hdrl"));
    const auto avih = b.open(fourcc("avih"));
    b.u32(video ? std::uint32_t(1000000.0 * video->info.scale / std::max<std::uint32_t>(1, video->info.rate) + 0.5) : 0);
    b.u32(std::uint32_t(std::min(bytesPerSecond, 4294967295.0)));
    b.u32(0);  // padding granularity
    b.u32((options_.legacyIndex ? kHasIndex : 0) | kIsInterleaved | kTrustChunkType);
    b.u32(std::uint32_t(video ? video->firstRiffLength : 0));  // frames in the first RIFF
    b.u32(0);  // initial frames
    b.u32(std::uint32_t(streams_.size()));
    b.u32(largest == 0 ? 0 : largest + 8);
    b.u32(video ? std::uint32_t(video->info.width) : 0);
    b.u32(video ? std::uint32_t(std::abs(int(video->info.height))) : 0);
    b.zeros(16);
    b.close(avih);

    for (const auto& s : streams_) {
        const auto strl = b.open(fourcc("LIST"), fourcc("strl"));
        const auto strh = b.open(fourcc("strh"));
        b.u32(s.info.kind == StreamKind::Video ? fourcc("vids") : fourcc("auds"));
        b.u32(s.info.handler);
        b.u32(0);   // flags
        b.u16(0);   // priority
        b.u16(0);   // language
        b.u32(0);   // initial frames
        b.u32(s.info.scale);
        b.u32(s.info.rate);
        b.u32(0);   // start
        b.u32(std::uint32_t(std::min<std::uint64_t>(s.length, 0xFFFFFFFFu)));
        b.u32(s.largestChunk);
        b.u32(0xFFFFFFFFu);  // quality: default
        b.u32(s.info.sampleSize);
        b.i16(0);
        b.i16(0);
        b.i16(s.info.width);
        b.i16(std::int16_t(std::abs(int(s.info.height))));
        b.close(strh);

        const auto strf = b.open(fourcc("strf"));
        b.bytes(s.info.format);
        b.close(strf);

        const auto indx = b.open(fourcc("indx"));
        b.u16(4);  // longs per entry
        b.u8(0);   // sub type
        b.u8(kIndexOfIndexes);
        const auto used = std::min<std::size_t>(s.superIndex.size(), options_.superIndexEntries);
        b.u32(std::uint32_t(used));
        b.u32(s.chunkId);
        b.zeros(12);
        for (std::size_t n = 0; n < options_.superIndexEntries; ++n) {
            if (n < used) {
                b.u64(s.superIndex[n].offset);
                b.u32(s.superIndex[n].size);
                b.u32(s.superIndex[n].duration);
            } else {
                b.zeros(kSuperIndexEntrySize);
            }
        }
        b.close(indx);
        b.close(strl);
    }

    const auto odml = b.open(fourcc("LIST"), fourcc("odml"));
    const auto dmlh = b.open(fourcc("dmlh"));
    b.u32(std::uint32_t(video ? std::min<std::uint64_t>(video->length, 0xFFFFFFFFu) : 0));
    b.zeros(kDmlhSize - 4);
    b.close(dmlh);
    b.close(odml);
    b.close(hdrl);
    return {b.view().begin(), b.view().end()};
}

std::uint64_t AviWriter::trailerSize() const {
    std::uint64_t size = 0;
    for (const auto& s : streams_)
        if (!s.segment.empty()) size += kStandardIndexHeader + 8ull * s.segment.size();
    if (riffCount_ == 1 && options_.legacyIndex) size += 8 + 16ull * legacyIndex_.size();
    return size;
}

void AviWriter::writeChunk(std::size_t number, std::span<const std::uint8_t> data, bool keyframe) {
    if (finished_) throw std::logic_error("AVI file already finished");
    Stream& stream = streams_.at(number);
    if (data.size() > 0x7FFFFFFFu) throw std::invalid_argument("chunk too large for AVI");

    // What this chunk adds: itself, its standard index entry and its idx1 entry.
    const std::uint64_t grows = 8 + padded(data.size()) + 8 + (riffCount_ == 1 && options_.legacyIndex ? 16 : 0) +
                                (stream.segment.empty() ? kStandardIndexHeader : 0);
    const bool segmentHasChunks = end_ > moviStart_ + 12;
    if (segmentHasChunks && end_ + trailerSize() + grows - riffStart_ > options_.riffLimit) {
        closeSegment();
        openSegment();
    }

    const std::uint64_t headerAt = end_;
    ByteBuffer header;
    header.u32(stream.chunkId);
    header.u32(std::uint32_t(data.size()));
    append(header.view());
    if (!data.empty()) append(data);
    if (data.size() % 2 != 0) {
        const std::uint8_t pad = 0;
        append({&pad, 1});
    }

    const auto size = std::uint32_t(data.size());
    stream.segment.push_back({headerAt + 8, size, keyframe});
    const std::uint64_t units = stream.info.sampleSize != 0 ? size / stream.info.sampleSize : 1;
    stream.segmentDuration += units;
    stream.length += units;
    stream.chunks += 1;
    stream.largestChunk = std::max(stream.largestChunk, size);
    if (riffCount_ == 1) stream.firstRiffLength += units;
    if (riffCount_ == 1 && options_.legacyIndex) {
        legacyIndex_.push_back({stream.chunkId, keyframe ? kKeyframeFlag : 0,
                                std::uint32_t(headerAt - (moviStart_ + 8)), size});
    }
}

void AviWriter::writeStandardIndex(Stream& stream) {
    if (stream.segment.empty()) return;
    ByteBuffer b;
    const auto ix = b.open(stream.indexId);
    b.u16(2);  // longs per entry
    b.u8(0);
    b.u8(kIndexOfChunks);
    b.u32(std::uint32_t(stream.segment.size()));
    b.u32(stream.chunkId);
    b.u64(riffStart_);  // base offset: entries are relative to this segment's RIFF
    b.u32(0);
    for (const auto& e : stream.segment) {
        b.u32(std::uint32_t(e.dataOffset - riffStart_));
        b.u32(e.size | (e.keyframe ? 0 : kDeltaFrameBit));
    }
    b.close(ix);
    stream.superIndex.push_back({end_, std::uint32_t(b.size()), std::uint32_t(stream.segmentDuration)});
    append(b.view());
    stream.segment.clear();
    stream.segmentDuration = 0;
}

void AviWriter::writeLegacyIndex() {
    ByteBuffer b;
    const auto idx1 = b.open(fourcc("idx1"));
    for (const auto& e : legacyIndex_) {
        b.u32(e.chunkId);
        b.u32(e.flags);
        b.u32(e.offset);
        b.u32(e.size);
    }
    b.close(idx1);
    append(b.view());
    legacyIndex_.clear();
    legacyIndex_.shrink_to_fit();
}

void AviWriter::closeSegment() {
    for (auto& s : streams_) writeStandardIndex(s);
    patch32(moviStart_ + 4, std::uint32_t(end_ - moviStart_ - 8));
    if (riffCount_ == 1 && options_.legacyIndex) writeLegacyIndex();
    patch32(riffStart_ + 4, std::uint32_t(end_ - riffStart_ - 8));
}

void AviWriter::openSegment() {
    riffStart_ = end_;
    moviStart_ = end_ + 12;
    ++riffCount_;
    ByteBuffer b;
    b.u32(fourcc("RIFF"));
    b.u32(0);
    b.u32(fourcc("AVIX"));
    b.u32(fourcc("LIST"));
    b.u32(0);
    b.u32(fourcc("movi"));
    append(b.view());
}

void AviWriter::finish() {
    if (finished_) return;
    finished_ = true;
    closeSegment();
    const auto headers = buildHeaders();
    if (headers.size() != headerSize_) throw std::logic_error("AVI headers changed size");
    sink_.writeAt(12, headers);
}

void AviWriter::append(std::span<const std::uint8_t> bytes) {
    sink_.writeAt(end_, bytes);
    end_ += bytes.size();
}

void AviWriter::patch32(std::uint64_t offset, std::uint32_t value) {
    ByteBuffer b;
    b.u32(value);
    sink_.writeAt(offset, b.view());
}

}  // namespace tolvi::avi
