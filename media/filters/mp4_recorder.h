#pragma once
// The program's MP4 recorder: the filter a recording's picture and sound end in when it is
// stored as MP4 (H.264 and AAC). Two inputs, "Video" (RGB24, RGB32 or YUY2) and "Audio" (8- or
// 16-bit PCM, mono or stereo), either or both connected; the file is a fragmented MP4, written
// while the recording runs (Mp4RecordingWriter), so a recording whose process died plays up
// to its last whole fragment.
//
// The streaming threads never wait on an encoder: a picture is copied into a bounded queue
// and converted to NV12 on worker threads, then handed in order to the writer's thread, which
// encodes it; when the encoder falls behind, the queue fills and a picture that finds it full
// is dropped and counted (the file keeps its timing: each picture keeps its time). Sound is
// converted on its own thread and queued for the writer.
//
// Both inputs take IAMStreamControl: a stop reached is told (EC_STREAM_CONTROL_STOPPED) once
// everything before it is with the writer. At Stop the queue and the writer are drained and the
// file completed; when every connected input has ended its stream, it is completed then and
// the graph is told (EC_COMPLETE). A failed write (a full disk) or a failing encoder ends the
// writing and is told as EC_ERRORABORT; the file keeps what it had whole.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "filterkit/filter.h"
#include "filterkit/position_seeking.h"
#include "media/filters/encoding_queue.h"
#include "media/filters/mp4_recording_writer.h"

namespace tolvi::media {

class Mp4RecorderInput;

struct Mp4RecorderSettings {
    std::wstring Path;
    unsigned Workers = 2;  // NV12 conversions at a time
    size_t Capacity = 0;   // pictures on their way to the writer at most; 0: the workers' and a few more
    REFERENCE_TIME FragmentDuration = 10'000'000;
    size_t PictureBacklog = 3;  // converted pictures waiting for the encoder at most
};

class Mp4Recorder : public filterkit::Filter, public filterkit::PositionSeeking {
public:
    explicit Mp4Recorder(Mp4RecorderSettings settings);
    ~Mp4Recorder() override;
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::Filter)

    // IMediaSeeking: the position is the stream time of the latest sample taken, as a
    // multiplexer's is (the graph's position, and so the running time shown, comes from it
    // where the preview has no renderer).
    LONGLONG SeekingPosition() override { return position_.load(); }

    // Pictures dropped (the queue was full, a sample shorter than a picture, a picture that
    // could not be converted) since the filter last left Stopped.
    std::uint64_t DroppedFrames() const;
    // Pictures the encoder gave for the file, and the failure that ended the writing (S_OK: none),
    // of the recording running now or the last one.
    std::uint64_t PicturesWritten() const;
    HRESULT WriteFailure() const;

    // Called by the inputs.
    HRESULT ReceivePicture(Mp4RecorderInput& input, IMediaSample* sample);
    HRESULT ReceiveSound(Mp4RecorderInput& input, IMediaSample* sample);
    HRESULT PictureEnded(Mp4RecorderInput& input);
    HRESULT SoundEnded(Mp4RecorderInput& input);
    void PictureFlushBegins();

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnStop() override;

private:
    std::shared_ptr<Mp4RecordingWriter> WriterNow() const;
    void Reached(REFERENCE_TIME time);
    void InputEnded(bool picture);
    void EndWriting();

    Mp4RecorderSettings settings_;
    Mp4RecorderInput* picture_;
    Mp4RecorderInput* sound_;
    mutable std::mutex lock_;  // the queue and the writer are made and ended under it
    std::unique_ptr<EncodingQueue> queue_;
    std::shared_ptr<Mp4RecordingWriter> writer_;
    bool pictureEnded_ = false;
    bool soundEnded_ = false;
    std::atomic<LONGLONG> position_{0};
    std::atomic<std::uint64_t> droppedBefore_{0};
    std::atomic<std::uint64_t> writtenBefore_{0};
    std::atomic<HRESULT> failureBefore_{S_OK};
};

// Makes the filter (reference count 1 in the ComPtr); null when memory runs out.
filterkit::ComPtr<Mp4Recorder> MakeMp4Recorder(Mp4RecorderSettings settings);

}  // namespace tolvi::media
