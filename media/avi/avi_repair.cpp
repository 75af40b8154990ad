#include "avi_repair.h"

#include "avi_rebuild.h"
#include "file.h"
#include "file_sink.h"
#include "input_file.h"
#include "media/error.h"
#include "streaming_sink.h"

namespace tolvi::avi {

using media::Error;

namespace {

// Names tried for the copy before the repair gives up.
constexpr unsigned kMostCopyNames = 9999;

Error ReadFailure(const std::wstring& path, long code) {
    return Error(L"Cannot read " + path + L": " + media::ErrorText(HRESULT(code)), HRESULT(code));
}

Error WriteFailure(const std::wstring& path, long code) {
    return Error(L"Cannot write " + path + L": " + media::ErrorText(HRESULT(code)), HRESULT(code));
}

bool NameTaken(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) || hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

// The copy being written, created under a name no file nor link had: removed unless it was
// finished.
class UnfinishedCopy {
public:
    explicit UnfinishedCopy(const std::wstring& original) {
        for (unsigned number = 1; number <= kMostCopyNames; ++number) {
            path_ = RepairedCopyPath(original, number);
            const HRESULT hr = file.Open(path_, File::Mode::CreateNew);
            if (SUCCEEDED(hr)) return;
            // A folder of that name answers "access denied" rather than "exists".
            const bool folder = hr == E_ACCESSDENIED && GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!NameTaken(hr) && !folder) throw Error(L"Cannot create " + path_ + L": " + media::ErrorText(hr), hr);
        }
        throw Error(L"Cannot create a copy of " + original + L": every name up to \"" + path_ + L"\" is taken");
    }
    ~UnfinishedCopy() {
        file.Close();
        if (!kept_) DeleteFileW(path_.c_str());
    }
    UnfinishedCopy(const UnfinishedCopy&) = delete;
    UnfinishedCopy& operator=(const UnfinishedCopy&) = delete;

    const std::wstring& Path() const { return path_; }
    void Keep() { kept_ = true; }
    File file;

private:
    std::wstring path_;
    bool kept_ = false;
};

}  // namespace

std::wstring RepairedCopyPath(const std::wstring& path, unsigned number) {
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < name) dot = path.size();
    const std::wstring tag = number <= 1 ? L" (repaired)" : L" (repaired " + std::to_wstring(number) + L")";
    return path.substr(0, dot) + tag + L".avi";
}

RepairResult RepairAvi(const std::wstring& path, const RepairControl& control) {
    InputFile source;
    if (const HRESULT hr = source.Open(path); FAILED(hr))
        throw Error(L"Cannot open " + path + L": " + media::ErrorText(hr), hr);
    RepairResult result;
    try {
        AviRebuild rebuild(source, control.progress, control.cancel);
        if (rebuild.Cancelled()) {
            result.outcome = RepairOutcome::Cancelled;
            return result;
        }
        switch (rebuild.Verdict()) {
            case RebuildVerdict::NotAvi:
                return result;
            case RebuildVerdict::Whole:
                result.outcome = RepairOutcome::AlreadyWhole;
                return result;
            case RebuildVerdict::TooManyStreams:
                throw Error(path + L" holds more than " + std::to_wstring(kMaxStreams) +
                            L" streams: it cannot be repaired");
            case RebuildVerdict::NoHeaders:
                throw Error(path + L" holds no stream headers: it cannot be repaired");
            case RebuildVerdict::NothingToCopy:
                throw Error(path + L" holds no picture or sound to repair");
            case RebuildVerdict::Copy:
                break;
        }

        UnfinishedCopy copy(path);
        result.copy = copy.Path();
        try {
            FileSink file(copy.file);
            StreamingSink sink(file);
            if (!rebuild.WriteCopy(sink)) {
                result.outcome = RepairOutcome::Cancelled;
                return result;
            }
            sink.Drain();
            if (const HRESULT hr = copy.file.Flush(); FAILED(hr)) throw WriteError(hr, "flush failed");
        } catch (const WriteError& error) {
            throw WriteFailure(result.copy, error.Code());
        }
        if (control.progress) control.progress(rebuild.Total(), rebuild.Total());
        const RebuildCounts& counts = rebuild.Counts();
        result.video_frames = counts.video_frames;
        result.sound_blocks = counts.sound_blocks;
        result.seconds = counts.seconds;
        result.bytes_left_out = counts.bytes_left_out;
        result.outcome = RepairOutcome::Repaired;
        copy.Keep();
        return result;
    } catch (const ReadError& error) {
        throw ReadFailure(path, error.Code());
    }
}

}  // namespace tolvi::avi
