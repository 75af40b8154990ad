#include "avi_repair.h"

#include "avi_reader.h"
#include "avi_writer.h"
#include "byte_buffer.h"
#include "file.h"
#include "file_sink.h"
#include "input_file.h"
#include "media/error.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tolvi::avi {

using media::Error;

namespace {

constexpr std::uint64_t kProgressStep = 1u << 20;

Error ReadFailure(const std::wstring& path, HRESULT hr) {
    return Error(L"Cannot read " + path + L": " + media::ErrorText(hr), hr);
}

// The copy being written: removed unless it was finished.
class UnfinishedCopy {
public:
    explicit UnfinishedCopy(std::wstring path) : path_(std::move(path)) {}
    ~UnfinishedCopy() {
        file.Close();
        if (!kept_) DeleteFileW(path_.c_str());
    }
    void Keep() { kept_ = true; }
    File file;

private:
    std::wstring path_;
    bool kept_ = false;
};

// Room in each super index for every standard index the copy will hold: one per
// `index_interval` chunks of the stream and one more at the end of each RIFF segment.
std::uint32_t SuperIndexEntriesFor(const AviScan& scan, const WriterOptions& options) {
    std::uint64_t bytes = 0;
    for (const auto& chunk : scan.chunks) bytes += 8 + chunk.size + (chunk.size & 1) + 8;
    const std::uint64_t segments = bytes / (options.riff_limit / 2) + 2;
    std::uint64_t needed = 0;
    for (const auto& s : scan.streams) needed = std::max(needed, s.chunks / options.index_interval + 1);
    return std::uint32_t(std::max<std::uint64_t>(options.super_index_entries, needed + segments + 4));
}

}  // namespace

std::wstring RepairedCopyPath(const std::wstring& path) {
    const std::size_t name = path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/") + 1;
    std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < name) dot = path.size();
    return path.substr(0, dot) + L" (repaired).avi";
}

RepairResult RepairAvi(const std::wstring& path, const RepairControl& control) {
    const auto cancelled = [&] { return control.cancel && control.cancel->load(); };
    InputFile source;
    if (const HRESULT hr = source.Open(path); FAILED(hr))
        throw Error(L"Cannot open " + path + L": " + media::ErrorText(hr), hr);

    // The walk is a small part of the work (a few bytes read per chunk): a tenth of the bar.
    AviScan scan;
    const std::uint64_t size = std::max<std::uint64_t>(source.Size(), 1);
    const auto walked = [&](std::uint64_t at) {
        if (control.progress) control.progress(at / 10, size);
    };
    if (const HRESULT hr = ScanAvi(source, scan, walked, control.cancel); FAILED(hr)) throw ReadFailure(path, hr);
    RepairResult result;
    if (cancelled()) {
        result.outcome = RepairOutcome::Cancelled;
        return result;
    }
    if (!scan.is_avi) return result;  // NotAvi
    if (scan.whole) {
        result.outcome = RepairOutcome::AlreadyWhole;
        return result;
    }
    if (!scan.has_headers) throw Error(path + L" holds no stream headers: it cannot be repaired");

    // The picture and sound streams are written again; a stream of another kind is left out.
    std::vector<std::optional<std::size_t>> copied_as(scan.streams.size());
    std::vector<StreamInfo> streams;
    std::vector<std::uint32_t> starts;
    for (std::size_t n = 0; n < scan.streams.size(); ++n) {
        const ScannedStream& s = scan.streams[n];
        if ((s.type != FourCC("vids") && s.type != FourCC("auds")) || s.info.format.empty()) continue;
        copied_as[n] = streams.size();
        streams.push_back(s.info);
        starts.push_back(s.start);
    }
    const bool any_chunk = std::any_of(scan.chunks.begin(), scan.chunks.end(),
                                       [&](const ScannedChunk& c) { return copied_as[c.stream].has_value(); });
    if (streams.empty() || !any_chunk) throw Error(path + L" holds no picture or sound to repair");

    std::uint64_t total = 0;
    for (const auto& chunk : scan.chunks) total += chunk.size;
    const std::uint64_t work = size / 10 + total;  // the walk's tenth, then the bytes copied

    result.copy = RepairedCopyPath(path);
    UnfinishedCopy copy(result.copy);
    if (const HRESULT hr = copy.file.Open(result.copy, File::Mode::Replace); FAILED(hr))
        throw Error(L"Cannot create " + result.copy + L": " + media::ErrorText(hr), hr);
    FileSink sink(copy.file);
    WriterOptions options;
    options.super_index_entries = SuperIndexEntriesFor(scan, options);
    try {
        AviWriter writer(sink, streams, options);
        for (std::size_t n = 0; n < starts.size(); ++n) writer.SetStreamStart(n, starts[n]);
        std::vector<std::uint8_t> data;
        std::uint64_t done = 0, reported = 0;
        for (const auto& chunk : scan.chunks) {
            if (cancelled()) {
                result.outcome = RepairOutcome::Cancelled;
                return result;
            }
            if (!copied_as[chunk.stream]) continue;
            data.resize(chunk.size);
            if (const HRESULT hr = source.ReadAt(chunk.offset, data); FAILED(hr)) throw ReadFailure(path, hr);
            writer.WriteChunk(*copied_as[chunk.stream], data, chunk.keyframe);
            done += chunk.size;
            if (control.progress && done - reported >= kProgressStep) {
                control.progress(size / 10 + done, work);
                reported = done;
            }
        }
        writer.Finish();
        for (std::size_t n = 0; n < streams.size(); ++n) {
            if (streams[n].kind == StreamKind::Video && result.video_frames == 0) {
                result.video_frames = writer.StreamLength(n);
                result.seconds = double(writer.StreamLength(n)) * streams[n].scale / streams[n].rate;
            }
            if (streams[n].kind == StreamKind::Audio && result.sound_blocks == 0)
                result.sound_blocks = writer.StreamLength(n);
        }
    } catch (const WriteError& error) {
        throw Error(L"Cannot write " + result.copy + L": " + media::ErrorText(HRESULT(error.Code())),
                    HRESULT(error.Code()));
    }
    if (control.progress) control.progress(work, work);
    result.bytes_left_out = source.Size() - scan.end_of_chunks;
    result.outcome = RepairOutcome::Repaired;
    copy.Keep();
    return result;
}

}  // namespace tolvi::avi
