#pragma once
// The encoding and writing of an MP4 recording, on a thread of its own: NV12 pictures through
// the system's H.264 encoder, PCM sound (converted for it) through the AAC encoder, both into
// the fragmented MP4 writer, whose file is written through the program's file layer. The
// encoders are made and driven on that thread (it joins the multithreaded apartment, as the
// encoder transforms expect), so that no streaming thread ever waits on an encoder.
//
// The file's header needs the H.264 parameter sets, which an encoder gives with its first
// picture: sound that comes first is held until then. A failure (an encoder that cannot be
// made or fails, a write that fails, a disk that fills) ends the writing at once and is told
// once; the file keeps its header and its whole fragments, which players read without repair.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/filters/aac_sound_input.h"

namespace tolvi::media {

struct Mp4PictureSettings {
    int Width = 640;
    int Height = 480;
    std::int64_t FrameDuration = 333333;  // the camera's, 100 ns units
};

struct Mp4RecordingSettings {
    std::wstring Path;
    std::optional<Mp4PictureSettings> Picture;
    std::optional<PcmLayout> Sound;
    std::int64_t FragmentDuration = 10'000'000;
    // Pictures waiting for the encoder at most; AddPicture waits while this many are.
    std::size_t PictureBacklog = 3;
};

class Mp4RecordingWriter {
public:
    // Told once, on the writer's thread, when writing ended in a failure.
    using Failed = std::function<void(HRESULT failure)>;

    // Creates the file (an existing one is emptied), starts the thread and waits until it has
    // made the encoders, so that the first pictures find them ready. Throws media::Error when
    // the file cannot be created or an encoder cannot be made.
    Mp4RecordingWriter(Mp4RecordingSettings settings, Failed failed);
    // Finishes (see Finish).
    ~Mp4RecordingWriter();
    Mp4RecordingWriter(const Mp4RecordingWriter&) = delete;
    Mp4RecordingWriter& operator=(const Mp4RecordingWriter&) = delete;

    // One tightly packed NV12 picture starting at `time` (stream time) for `duration`. Waits
    // while the backlog is full; false when the writing has ended (a failure, Finish).
    bool AddPicture(std::vector<std::uint8_t> nv12, std::int64_t time, std::int64_t duration);
    // Sound as the device gives it, following the sound given before (its first piece starts at
    // `time`); converted on the calling thread, never waiting for the encoder.
    void AddSound(std::span<const std::uint8_t> pcm, std::int64_t time);
    // Everything given is encoded and written, the encoders are drained, the index is written
    // and the file flushed; then the thread ends. Nothing is taken after it. Returns the failure
    // that ended the writing, or S_OK.
    HRESULT Finish();

    HRESULT Failure() const;
    std::uint64_t PicturesWritten() const;

private:
    struct Job {
        enum class Kind { Picture, Sound } What = Kind::Picture;
        std::vector<std::uint8_t> Picture;
        std::vector<std::int16_t> Sound;
        std::int64_t Time = 0;
        std::int64_t Duration = 0;
    };
    struct Encoding;  // the thread's own: the encoders, the file and its writer

    void Run();
    void Fail(HRESULT failure);

    Mp4RecordingSettings settings_;
    Failed failed_;
    std::optional<AacSoundInput> soundInput_;  // used by AddSound's caller only
    std::optional<std::int64_t> soundStart_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t picturesWaiting_ = 0;
    bool finishing_ = false;
    bool done_ = false;
    bool ready_ = false;  // the encoders are made (or could not be: failure_)
    HRESULT failure_ = S_OK;
    std::uint64_t picturesWritten_ = 0;
    std::unique_ptr<Encoding> encoding_;
    std::thread thread_;
};

}  // namespace tolvi::media
