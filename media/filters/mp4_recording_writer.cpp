#include "mp4_recording_writer.h"

#include <cmath>
#include <exception>
#include <new>

#include "filterkit/com_object.h"
#include "media/error.h"
#include "media/mf/aac_encoder.h"
#include "media/mf/h264_encoder.h"
#include "media/mp4/file_sink.h"
#include "media/mp4/fragmented_mp4_writer.h"

namespace tolvi::media {

namespace {

HRESULT ResultOf(const mp4::WriteError& error) {
    const int code = error.code().value();
    return code > 0 && code <= 0xFFFF ? HRESULT_FROM_WIN32(DWORD(code)) : (code ? HRESULT(code) : E_FAIL);
}

// The rate as the encoder's type gives it: whole rates and the NTSC ones (30000/1001...) as
// such, any other as the frame's length.
void SetFrameRate(mf::H264Settings& settings, std::int64_t frameDuration) {
    if (frameDuration <= 0) frameDuration = 333333;
    const double rate = 1e7 / double(frameDuration);
    const auto whole = [](double value) { return std::fabs(value - std::round(value)) < 0.01; };
    if (whole(rate)) {
        settings.FrameRateNumerator = int(std::lround(rate));
        settings.FrameRateDenominator = 1;
    } else if (whole(rate * 1.001)) {
        settings.FrameRateNumerator = int(std::lround(rate * 1.001)) * 1000;
        settings.FrameRateDenominator = 1001;
    } else {
        settings.FrameRateNumerator = 10'000'000;
        settings.FrameRateDenominator = int(frameDuration);
    }
}

}  // namespace

struct Mp4RecordingWriter::Encoding {
    explicit Encoding(const std::wstring& path) : Sink(path, mp4::FileCreation::Truncate) {}

    mp4::FileSink Sink;
    std::optional<mf::H264Encoder> Picture;
    std::optional<mf::AacEncoder> Sound;
    std::optional<mp4::FragmentedMp4Writer> Writer;
    // What came out before the file's header could be written (it waits for the parameter sets).
    std::vector<mf::H264Frame> HeldPictures;
    std::vector<mf::AacFrame> HeldSound;
    std::int64_t SoundStart = 0;
};

Mp4RecordingWriter::Mp4RecordingWriter(Mp4RecordingSettings settings, Failed failed)
    : settings_(std::move(settings)), failed_(std::move(failed)) {
    if (settings_.Sound) soundInput_.emplace(*settings_.Sound);
    try {
        encoding_ = std::make_unique<Encoding>(settings_.Path);
    } catch (const mp4::WriteError& error) {
        throw media::Error(L"Cannot create the file " + settings_.Path, ResultOf(error));
    }
    thread_ = std::thread([this] { Run(); });
    HRESULT failure = S_OK;
    {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return ready_; });
        failure = failure_;
    }
    if (FAILED(failure)) {
        thread_.join();
        throw media::Error(L"The encoders of the MP4 recording could not be made", failure);
    }
}

Mp4RecordingWriter::~Mp4RecordingWriter() { Finish(); }

bool Mp4RecordingWriter::AddPicture(std::vector<std::uint8_t> nv12, std::int64_t time, std::int64_t duration) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return finishing_ || done_ || picturesWaiting_ < settings_.PictureBacklog; });
    if (finishing_ || done_) return false;
    Job job;
    job.Picture = std::move(nv12);
    job.Time = time;
    job.Duration = duration;
    jobs_.push_back(std::move(job));
    ++picturesWaiting_;
    changed_.notify_all();
    return true;
}

void Mp4RecordingWriter::AddSound(std::span<const std::uint8_t> pcm, std::int64_t time) {
    if (!soundInput_) return;
    Job job;
    job.What = Job::Kind::Sound;
    soundInput_->Convert(pcm, job.Sound);
    if (job.Sound.empty()) return;
    if (!soundStart_) soundStart_ = time;
    job.Time = *soundStart_;
    std::lock_guard lock(lock_);
    if (finishing_ || done_) return;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

HRESULT Mp4RecordingWriter::Finish() {
    {
        std::lock_guard lock(lock_);
        finishing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(lock_);
    return failure_;
}

HRESULT Mp4RecordingWriter::Failure() const {
    std::lock_guard lock(lock_);
    return failure_;
}

std::uint64_t Mp4RecordingWriter::PicturesWritten() const {
    std::lock_guard lock(lock_);
    return picturesWritten_;
}

void Mp4RecordingWriter::Fail(HRESULT failure) {
    bool tell = false;
    {
        std::lock_guard lock(lock_);
        if (failure_ != S_OK) return;
        failure_ = failure;
        done_ = true;
        tell = ready_;  // before, the constructor raises it
        ready_ = true;
        jobs_.clear();
        picturesWaiting_ = 0;
        changed_.notify_all();
    }
    if (tell && failed_) failed_(failure);
}

void Mp4RecordingWriter::Run() {
    filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    Encoding& e = *encoding_;
    const auto makeWriter = [&] {
        mp4::Mp4Config config;
        config.FragmentDuration = settings_.FragmentDuration;
        if (e.Picture && e.Picture->HasParameterSets())
            config.Video = mp4::VideoTrackConfig{settings_.Picture->Width, settings_.Picture->Height,
                                                 e.Picture->SequenceParameterSet(), e.Picture->PictureParameterSet(),
                                                 settings_.Picture->FrameDuration};
        if (e.Sound)
            config.Audio =
                mp4::AudioTrackConfig{e.Sound->SampleRate(), e.Sound->Channels(), e.Sound->AudioSpecificConfig(), 1024};
        e.Writer.emplace(e.Sink, std::move(config));
        // Sound and picture in the order of their times, as they would have come.
        std::size_t s = 0;
        for (auto& picture : e.HeldPictures) {
            for (; s < e.HeldSound.size() && e.HeldSound[s].Time < picture.Time; ++s)
                if (e.Sound) e.Writer->AddAudioFrame(e.HeldSound[s].Time, e.HeldSound[s].Data);
            e.Writer->AddVideoFrame(picture.Time, picture.Sample, picture.KeyFrame);
        }
        for (; s < e.HeldSound.size(); ++s) e.Writer->AddAudioFrame(e.HeldSound[s].Time, e.HeldSound[s].Data);
        e.HeldPictures.clear();
        e.HeldSound.clear();
    };
    const auto pictures = [&](std::vector<mf::H264Frame> frames) {
        if (frames.empty()) return;
        const std::size_t count = frames.size();
        if (!e.Writer && e.Picture->HasParameterSets()) {
            e.HeldPictures.insert(e.HeldPictures.end(), std::make_move_iterator(frames.begin()),
                                  std::make_move_iterator(frames.end()));
            makeWriter();
            frames.clear();
        }
        for (auto& frame : frames) {
            if (e.Writer)
                e.Writer->AddVideoFrame(frame.Time, frame.Sample, frame.KeyFrame);
            else
                e.HeldPictures.push_back(std::move(frame));
        }
        std::lock_guard lock(lock_);
        picturesWritten_ += count;
    };
    const auto sound = [&](std::vector<mf::AacFrame> frames) {
        for (auto& frame : frames) {
            frame.Time += e.SoundStart;
            if (e.Writer)
                e.Writer->AddAudioFrame(frame.Time, frame.Data);
            else
                e.HeldSound.push_back(std::move(frame));
        }
    };
    try {
        if (settings_.Picture) {
            mf::H264Settings h264;
            h264.Width = settings_.Picture->Width;
            h264.Height = settings_.Picture->Height;
            SetFrameRate(h264, settings_.Picture->FrameDuration);
            e.Picture.emplace(h264);
        }
        if (soundInput_) e.Sound.emplace(soundInput_->OutputRate(), soundInput_->Channels());
        if (!e.Picture) makeWriter();
        {
            std::lock_guard lock(lock_);
            ready_ = true;
            changed_.notify_all();
        }
        for (;;) {
            Job job;
            {
                std::unique_lock lock(lock_);
                changed_.wait(lock, [&] { return done_ || finishing_ || !jobs_.empty(); });
                if (done_) return;
                if (jobs_.empty()) break;  // finishing, and everything given is taken
                job = std::move(jobs_.front());
                jobs_.pop_front();
                if (job.What == Job::Kind::Picture) --picturesWaiting_;
                changed_.notify_all();
            }
            if (job.What == Job::Kind::Picture) {
                pictures(e.Picture->Encode(job.Picture, job.Time, job.Duration));
            } else if (e.Sound) {
                e.SoundStart = job.Time;
                sound(e.Sound->Encode(job.Sound));
            }
        }
        if (e.Picture) pictures(e.Picture->Finish());
        if (e.Sound) sound(e.Sound->Finish());
        if (!e.Writer) makeWriter();  // no picture came out: what there is, without a picture track
        e.Writer->Finish();
        std::lock_guard lock(lock_);
        done_ = true;
        changed_.notify_all();
    } catch (const mp4::WriteError& error) {
        Fail(ResultOf(error));
    } catch (const media::Error& error) {
        Fail(FAILED(error.Result()) ? error.Result() : E_FAIL);
    } catch (const std::bad_alloc&) {
        Fail(E_OUTOFMEMORY);
    } catch (const std::exception&) {
        Fail(E_FAIL);
    }
}

}  // namespace tolvi::media
