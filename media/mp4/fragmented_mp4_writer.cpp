#include "fragmented_mp4_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "box_builder.h"

namespace tolvi::mp4 {
namespace {

constexpr std::uint32_t kVideoTimescale = 90000;
constexpr std::int64_t kUnitsPerSecond = 10'000'000;
constexpr std::uint32_t kMovieTimescale = 1000;
// A fragment may end this much short of its duration: 30 frames of 333333 units each miss a
// second by 10, and waiting for the next key frame would make the fragment twice as long.
constexpr std::int64_t kFragmentTolerance = 10'000;

// Sample flags (ISO/IEC 14496-12, 8.8.3.1): a key frame depends on no other sample; any other
// picture depends on others and is no sync sample.
constexpr std::uint32_t kKeySampleFlags = 0x02000000;
constexpr std::uint32_t kDependentSampleFlags = 0x01010000;

constexpr std::uint32_t kTfhdDefaultBaseIsMoof = 0x020000;
constexpr std::uint32_t kTrunDataOffset = 0x000001;
constexpr std::uint32_t kTrunSampleDuration = 0x000100;
constexpr std::uint32_t kTrunSampleSize = 0x000200;
constexpr std::uint32_t kTrunSampleFlags = 0x000400;

std::uint64_t Ticks(std::int64_t time, std::uint32_t timescale) {
    if (time <= 0) return 0;
    // time * timescale / units, rounded, without overflow for any 64-bit time
    const auto t = std::uint64_t(time);
    const std::uint64_t units = kUnitsPerSecond;
    return t / units * timescale + ((t % units) * timescale + units / 2) / units;
}

void Matrix(BoxBuilder& box) {
    for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) box.U32(v);
}

// An MPEG-4 descriptor: its tag, its size in 7-bit groups, its contents.
void Descriptor(BoxBuilder& box, std::uint8_t tag, std::span<const std::uint8_t> contents) {
    box.U8(tag);
    const auto size = std::uint32_t(contents.size());
    for (int shift = 21; shift > 0; shift -= 7)
        if (size >> shift) box.U8(std::uint8_t(0x80 | ((size >> shift) & 0x7F)));
    box.U8(std::uint8_t(size & 0x7F));
    box.Bytes(contents);
}

// Opens a sample entry: its type, six reserved bytes, and the data reference (this file).
std::size_t OpenSampleEntry(BoxBuilder& box, std::string_view type) {
    const auto start = box.Open(type);
    box.Zeros(6);
    box.U16(1);  // data_reference_index
    return start;
}

void VideoSampleEntry(BoxBuilder& box, const VideoTrackConfig& video) {
    const auto avc1 = OpenSampleEntry(box, "avc1");
    box.Zeros(16);
    box.U16(std::uint16_t(video.Width));
    box.U16(std::uint16_t(video.Height));
    box.U32(0x00480000);  // 72 dpi
    box.U32(0x00480000);
    box.U32(0);
    box.U16(1);       // frame_count
    box.Zeros(32);    // compressorname
    box.U16(0x0018);  // depth
    box.U16(0xFFFF);  // pre_defined -1
    const auto avcc = box.Open("avcC");
    const auto& sps = video.SequenceParameterSet;
    const auto& pps = video.PictureParameterSet;
    box.U8(1);       // configurationVersion
    box.U8(sps[1]);  // profile_idc
    box.U8(sps[2]);  // the constraint flags
    box.U8(sps[3]);  // level_idc
    box.U8(0xFF);    // lengthSizeMinusOne 3: four-byte lengths
    box.U8(0xE1);    // one sequence parameter set
    box.U16(std::uint16_t(sps.size()));
    box.Bytes(sps);
    box.U8(1);  // one picture parameter set
    box.U16(std::uint16_t(pps.size()));
    box.Bytes(pps);
    box.Close(avcc);
    box.Close(avc1);
}

void AudioSampleEntry(BoxBuilder& box, const AudioTrackConfig& audio) {
    const auto mp4a = OpenSampleEntry(box, "mp4a");
    box.Zeros(8);
    box.U16(std::uint16_t(audio.Channels));
    box.U16(16);  // samplesize
    box.U32(0);
    box.U32(std::uint32_t(audio.SampleRate) << 16);
    const auto esds = box.OpenFull("esds", 0, 0);
    BoxBuilder decoderConfig;
    decoderConfig.U8(0x40);  // objectTypeIndication: MPEG-4 audio
    decoderConfig.U8(0x15);  // streamType audio, upStream 0, reserved 1
    decoderConfig.U24(0);    // bufferSizeDB
    decoderConfig.U32(0);    // maxBitrate
    decoderConfig.U32(0);    // avgBitrate
    Descriptor(decoderConfig, 0x05, audio.AudioSpecificConfig);
    BoxBuilder elementaryStream;
    elementaryStream.U16(0);  // ES_ID
    elementaryStream.U8(0);   // no dependence, URL or OCR stream
    Descriptor(elementaryStream, 0x04, decoderConfig.View());
    const std::uint8_t syncLayer[] = {0x02};  // predefined: as MP4 files have it
    Descriptor(elementaryStream, 0x06, syncLayer);
    Descriptor(box, 0x03, elementaryStream.View());
    box.Close(esds);
    box.Close(mp4a);
}

void TrackBox(BoxBuilder& box, std::uint32_t id, std::uint32_t timescale, const VideoTrackConfig* video,
              const AudioTrackConfig* audio) {
    const auto trak = box.Open("trak");
    const auto tkhd = box.OpenFull("tkhd", 0, 0x000003);  // enabled, in the movie
    box.U32(0);                                           // creation_time
    box.U32(0);                                           // modification_time
    box.U32(id);
    box.U32(0);
    box.U32(0);  // duration: in the fragments
    box.Zeros(8);
    box.U16(0);                   // layer
    box.U16(0);                   // alternate_group
    box.U16(audio ? 0x0100 : 0);  // volume
    box.U16(0);
    Matrix(box);
    box.U32(video ? std::uint32_t(video->Width) << 16 : 0);
    box.U32(video ? std::uint32_t(video->Height) << 16 : 0);
    box.Close(tkhd);

    const auto mdia = box.Open("mdia");
    const auto mdhd = box.OpenFull("mdhd", 0, 0);
    box.U32(0);
    box.U32(0);
    box.U32(timescale);
    box.U32(0);
    box.U16(0x55C4);  // language "und"
    box.U16(0);
    box.Close(mdhd);
    const auto hdlr = box.OpenFull("hdlr", 0, 0);
    box.U32(0);
    box.Code(video ? "vide" : "soun");
    box.Zeros(12);
    const std::string_view name = video ? "VideoHandler" : "SoundHandler";
    box.Bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    box.U8(0);
    box.Close(hdlr);

    const auto minf = box.Open("minf");
    if (video) {
        const auto vmhd = box.OpenFull("vmhd", 0, 1);
        box.Zeros(8);  // graphicsmode copy, opcolor
        box.Close(vmhd);
    } else {
        const auto smhd = box.OpenFull("smhd", 0, 0);
        box.Zeros(4);  // balance, reserved
        box.Close(smhd);
    }
    const auto dinf = box.Open("dinf");
    const auto dref = box.OpenFull("dref", 0, 0);
    box.U32(1);
    box.Close(box.OpenFull("url ", 0, 1));  // the data is in this file
    box.Close(dref);
    box.Close(dinf);

    const auto stbl = box.Open("stbl");
    const auto stsd = box.OpenFull("stsd", 0, 0);
    box.U32(1);
    if (video)
        VideoSampleEntry(box, *video);
    else
        AudioSampleEntry(box, *audio);
    box.Close(stsd);
    for (std::string_view empty : {"stts", "stsc", "stco"}) {
        const auto table = box.OpenFull(empty, 0, 0);
        box.U32(0);
        box.Close(table);
    }
    const auto stsz = box.OpenFull("stsz", 0, 0);
    box.U32(0);
    box.U32(0);
    box.Close(stsz);
    box.Close(stbl);
    box.Close(minf);
    box.Close(mdia);
    box.Close(trak);
}

void CheckConfig(const Mp4Config& config) {
    if (!config.Video && !config.Audio) throw std::invalid_argument("MP4 file without tracks");
    if (config.FragmentDuration <= 0) throw std::invalid_argument("MP4 fragment duration must be positive");
    if (const auto& video = config.Video) {
        if (video->Width <= 0 || video->Width > 0xFFFF || video->Height <= 0 || video->Height > 0xFFFF)
            throw std::invalid_argument("MP4 picture size out of range");
        const auto& sps = video->SequenceParameterSet;
        const auto& pps = video->PictureParameterSet;
        if (sps.size() < 4 || sps.size() > 0xFFFF || (sps[0] & 0x1F) != 7 || pps.size() < 2 || pps.size() > 0xFFFF ||
            (pps[0] & 0x1F) != 8)
            throw std::invalid_argument("MP4 picture track needs H.264 parameter sets");
        if (video->FrameDuration <= 0) throw std::invalid_argument("MP4 frame duration must be positive");
    }
    if (const auto& audio = config.Audio) {
        if (audio->SampleRate <= 0 || audio->SampleRate > 0xFFFF || audio->Channels <= 0 || audio->Channels > 8 ||
            audio->FrameSamples <= 0 || audio->AudioSpecificConfig.empty() || audio->AudioSpecificConfig.size() > 127)
            throw std::invalid_argument("MP4 sound track configuration out of range");
    }
}

}  // namespace

FragmentedMp4Writer::FragmentedMp4Writer(OutputSink& sink, Mp4Config config) : sink_(sink), config_(std::move(config)) {
    CheckConfig(config_);
    std::uint32_t nextId = 1;
    if (config_.Video) video_ = Track{nextId++, kVideoTimescale, {}};
    if (config_.Audio) audio_ = Track{nextId++, std::uint32_t(config_.Audio->SampleRate), {}};
    WriteHeader();
}

void FragmentedMp4Writer::WriteHeader() {
    BoxBuilder box;
    const auto ftyp = box.Open("ftyp");
    box.Code("isom");
    box.U32(0x200);
    box.Code("isom");
    box.Code("iso6");
    if (video_) box.Code("avc1");
    box.Code("mp41");
    box.Close(ftyp);

    const auto moov = box.Open("moov");
    const auto mvhd = box.OpenFull("mvhd", 0, 0);
    box.U32(0);
    box.U32(0);
    box.U32(kMovieTimescale);
    box.U32(0);           // duration: in the fragments
    box.U32(0x00010000);  // rate 1.0
    box.U16(0x0100);      // volume 1.0
    box.Zeros(10);
    Matrix(box);
    box.Zeros(24);
    box.U32(audio_ ? audio_->Id + 1 : video_->Id + 1);  // next_track_ID
    box.Close(mvhd);
    if (video_) TrackBox(box, video_->Id, video_->Timescale, &*config_.Video, nullptr);
    if (audio_) TrackBox(box, audio_->Id, audio_->Timescale, nullptr, &*config_.Audio);
    const auto mvex = box.Open("mvex");
    for (const auto* track : {video_ ? &*video_ : nullptr, audio_ ? &*audio_ : nullptr}) {
        if (!track) continue;
        const auto trex = box.OpenFull("trex", 0, 0);
        box.U32(track->Id);
        box.U32(1);  // default_sample_description_index
        box.U32(0);  // default_sample_duration
        box.U32(0);  // default_sample_size
        box.U32(0);  // default_sample_flags
        box.Close(trex);
    }
    box.Close(mvex);
    box.Close(moov);
    Write(box.View());
}

void FragmentedMp4Writer::CheckUsable() const {
    if (failure_) throw WriteError(failure_->code(), std::string("an earlier write failed: ") + failure_->what());
    if (finished_) throw std::logic_error("MP4 writer already finished");
}

bool FragmentedMp4Writer::FragmentDue(std::int64_t time) const {
    return fragmentStart_ && time - *fragmentStart_ >= config_.FragmentDuration - kFragmentTolerance;
}

std::uint64_t FragmentedMp4Writer::VideoTicks(std::int64_t time) const { return Ticks(time, kVideoTimescale); }

void FragmentedMp4Writer::AddVideoFrame(std::int64_t time, std::span<const std::uint8_t> sample, bool keyFrame) {
    CheckUsable();
    if (!video_) throw std::logic_error("MP4 writer has no picture track");
    if (video_->Pending.empty() && !video_->Started && !keyFrame) return;  // nothing before it could be decoded
    if (!video_->Pending.empty()) time = std::max(time, video_->Pending.back().Time);
    if (keyFrame && !video_->Pending.empty() && FragmentDue(time)) {
        WriteFragment(time, false);
        fragmentStart_ = time;
    }
    if (!fragmentStart_) fragmentStart_ = time;
    video_->Started = true;
    video_->Pending.push_back({time, {sample.begin(), sample.end()}, keyFrame});
}

void FragmentedMp4Writer::AddAudioFrame(std::int64_t time, std::span<const std::uint8_t> frame) {
    CheckUsable();
    if (!audio_) throw std::logic_error("MP4 writer has no sound track");
    if (!video_) {  // sound alone: fragments cut by the sound's own time
        if (!audio_->Pending.empty() && FragmentDue(time)) {
            WriteFragment(time, false);
            fragmentStart_ = time;
        }
        if (!fragmentStart_) fragmentStart_ = time;
    }
    audio_->Pending.push_back({time, {frame.begin(), frame.end()}, true});
}

void FragmentedMp4Writer::Finish() {
    CheckUsable();
    WriteFragment(0, true);
    WriteIndex();
    try {
        sink_.Flush();
    } catch (const WriteError& error) {
        failure_ = error;
        throw;
    }
    finished_ = true;
}

void FragmentedMp4Writer::WriteFragment(std::int64_t endTime, bool last) {
    struct Run {
        Track* Owner;
        std::size_t Count;
        std::uint64_t BaseTime;
        std::vector<std::uint32_t> Durations;
        std::size_t DataOffsetAt = 0;
    };
    std::vector<Run> runs;
    if (video_ && !video_->Pending.empty()) {
        const auto& pending = video_->Pending;
        Run run{&*video_, pending.size(), std::max(VideoTicks(pending.front().Time), video_->NextDecodeTime), {}};
        std::uint64_t decodeTime = run.BaseTime;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const std::int64_t next = i + 1 < pending.size() ? pending[i + 1].Time
                                      : last                 ? pending[i].Time + config_.Video->FrameDuration
                                                             : endTime;
            const std::uint64_t nextDecodeTime = std::max(VideoTicks(next), decodeTime + 1);
            run.Durations.push_back(std::uint32_t(std::min<std::uint64_t>(nextDecodeTime - decodeTime, 0xFFFFFFFF)));
            decodeTime += run.Durations.back();
        }
        runs.push_back(std::move(run));
    }
    if (audio_ && !audio_->Pending.empty()) {
        const auto& pending = audio_->Pending;
        std::size_t count = pending.size();
        if (!last)
            count = std::size_t(
                std::find_if(pending.begin(), pending.end(), [&](const Sample& s) { return s.Time >= endTime; }) -
                pending.begin());
        if (count > 0) {
            const std::uint64_t base =
                audio_->Started ? audio_->NextDecodeTime : Ticks(pending.front().Time, audio_->Timescale);
            runs.push_back(
                {&*audio_, count, base, std::vector<std::uint32_t>(count, std::uint32_t(config_.Audio->FrameSamples))});
        }
    }
    if (runs.empty()) return;

    BoxBuilder box;
    const auto moof = box.Open("moof");
    const auto mfhd = box.OpenFull("mfhd", 0, 0);
    box.U32(sequenceNumber_ + 1);
    box.Close(mfhd);
    std::uint64_t payloadSize = 0;
    for (auto& run : runs) {
        const auto traf = box.Open("traf");
        const auto tfhd = box.OpenFull("tfhd", 0, kTfhdDefaultBaseIsMoof);
        box.U32(run.Owner->Id);
        box.Close(tfhd);
        const auto tfdt = box.OpenFull("tfdt", 1, 0);
        box.U64(run.BaseTime);
        box.Close(tfdt);
        const auto trun =
            box.OpenFull("trun", 0, kTrunDataOffset | kTrunSampleDuration | kTrunSampleSize | kTrunSampleFlags);
        box.U32(std::uint32_t(run.Count));
        run.DataOffsetAt = box.Size();
        box.U32(0);
        for (std::size_t i = 0; i < run.Count; ++i) {
            const Sample& sample = run.Owner->Pending[i];
            box.U32(run.Durations[i]);
            box.U32(std::uint32_t(sample.Data.size()));
            box.U32(sample.Key ? kKeySampleFlags : kDependentSampleFlags);
            payloadSize += sample.Data.size();
        }
        box.Close(trun);
        box.Close(traf);
    }
    box.Close(moof);
    const std::size_t moofSize = box.Size();
    const bool largeMdat = payloadSize + 8 > 0xFFFFFFFFu;
    const std::uint64_t mdatHeader = largeMdat ? 16 : 8;
    if (moofSize + mdatHeader + payloadSize > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("MP4 fragment too large: no key frame for too long");
    std::uint64_t offset = moofSize + mdatHeader;
    for (const auto& run : runs) {
        box.PutU32(run.DataOffsetAt, std::uint32_t(offset));
        for (std::size_t i = 0; i < run.Count; ++i) offset += run.Owner->Pending[i].Data.size();
    }
    if (largeMdat) {
        box.U32(1);
        box.Code("mdat");
        box.U64(payloadSize + 16);
    } else {
        box.U32(std::uint32_t(payloadSize + 8));
        box.Code("mdat");
    }
    for (const auto& run : runs)
        for (std::size_t i = 0; i < run.Count; ++i) box.Bytes(run.Owner->Pending[i].Data);

    const std::uint64_t moofOffset = written_;
    Write(box.View());

    ++sequenceNumber_;
    FragmentEntry entry{moofOffset, {}, {}, 0, 0};
    std::uint8_t trafNumber = 0;
    for (auto& run : runs) {
        ++trafNumber;
        if (video_ && run.Owner == &*video_) {
            entry.VideoTime = run.BaseTime;
            entry.VideoTraf = trafNumber;
        } else {
            entry.AudioTime = run.BaseTime;
            entry.AudioTraf = trafNumber;
        }
        std::uint64_t end = run.BaseTime;
        for (auto d : run.Durations) end += d;
        run.Owner->NextDecodeTime = end;
        run.Owner->Started = true;
        run.Owner->Pending.erase(run.Owner->Pending.begin(), run.Owner->Pending.begin() + std::ptrdiff_t(run.Count));
    }
    fragmentIndex_.push_back(entry);
}

void FragmentedMp4Writer::WriteIndex() {
    BoxBuilder box;
    const auto mfra = box.Open("mfra");
    for (const auto* track : {video_ ? &*video_ : nullptr, audio_ ? &*audio_ : nullptr}) {
        if (!track) continue;
        const bool isVideo = video_ && track == &*video_;
        const auto tfra = box.OpenFull("tfra", 1, 0);
        box.U32(track->Id);
        box.U32(0);  // one byte each for the traf, trun and sample numbers
        const auto countAt = box.Size();
        box.U32(0);
        std::uint32_t count = 0;
        for (const auto& entry : fragmentIndex_) {
            const auto& time = isVideo ? entry.VideoTime : entry.AudioTime;
            if (!time) continue;
            box.U64(*time);
            box.U64(entry.MoofOffset);
            box.U8(isVideo ? entry.VideoTraf : entry.AudioTraf);
            box.U8(1);  // trun_number
            box.U8(1);  // sample_number: every fragment starts with a sync sample
            ++count;
        }
        box.PutU32(countAt, count);
        box.Close(tfra);
    }
    const auto mfro = box.OpenFull("mfro", 0, 0);
    box.U32(std::uint32_t(box.Size() + 4));  // the size of the whole mfra
    box.Close(mfro);
    box.Close(mfra);
    Write(box.View());
}

void FragmentedMp4Writer::Write(std::span<const std::uint8_t> bytes) {
    try {
        sink_.Append(bytes);
    } catch (const WriteError& error) {
        // The part of the piece that reached the file goes again, so that the file ends with
        // the last whole fragment (a reader may refuse a file whose last moof is cut).
        sink_.CutBack(written_);
        failure_ = error;
        throw;
    }
    written_ += bytes.size();
}

}  // namespace tolvi::mp4
