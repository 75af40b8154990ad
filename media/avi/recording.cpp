#include "recording.h"

#include <algorithm>
#include <numeric>

namespace tolvi::avi {
namespace {

// A video stream whose frame duration is no camera's is taken as one of unknown rate (30 a
// second), its header included.
RecordingStream WithUsableFrameDuration(RecordingStream s) {
    if (s.info.kind != StreamKind::Video) return s;
    const std::int64_t usable = UsableFrameDuration(s.frame_duration);
    if (usable != s.frame_duration) {
        const std::int64_t divisor = std::gcd(usable, std::int64_t(10'000'000));
        s.info.scale = std::uint32_t(usable / divisor);
        s.info.rate = std::uint32_t(10'000'000 / divisor);
        s.frame_duration = usable;
    }
    return s;
}

std::vector<StreamInfo> InfosOf(const std::vector<RecordingStream>& streams) {
    std::vector<StreamInfo> infos;
    for (const auto& s : streams) infos.push_back(WithUsableFrameDuration(s).info);
    return infos;
}

}  // namespace

Recording::Recording(ByteSink& sink, std::vector<RecordingStream> streams, RecordingOptions options)
    : writer_(sink, InfosOf(streams), options.writer), interleaver_(streams.size(), options.interleave_window) {
    for (auto& s : streams) {
        Input input;
        input.config = WithUsableFrameDuration(std::move(s));
        if (input.config.info.kind == StreamKind::Video) {
            input.timeline.emplace(input.config.frame_duration);
        }
        inputs_.push_back(std::move(input));
    }
}

std::int64_t Recording::SoundTime(const Input& input, std::uint64_t bytes) const {
    const std::uint32_t rate = input.config.bytes_per_second;
    const std::int64_t first = input.first_time.value_or(0);
    if (rate == 0) return first;
    return first + std::int64_t(bytes * 10'000'000ull / rate);
}

void Recording::Receive(std::size_t stream, std::optional<std::int64_t> start, std::span<const std::uint8_t> data,
                        bool keyframe) {
    if (finished_) return;
    Input& input = inputs_.at(stream);
    std::vector<Packet> ready;
    if (input.timeline) {
        FrameTimeline& timeline = *input.timeline;
        const std::int64_t at = start.value_or(timeline.TimeOf(timeline.Frames()));
        const std::uint64_t first_slot = timeline.Frames();
        const std::uint64_t gap = timeline.Place(at);
        for (std::uint64_t n = 0; n < gap; ++n)
            interleaver_.Push({stream, timeline.TimeOf(first_slot + n), {}, false}, ready);
        std::vector<std::uint8_t> frame = TakeBuffer(input);
        frame.assign(data.begin(), data.end());
        interleaver_.Push({stream, timeline.TimeOf(first_slot + gap), std::move(frame), keyframe}, ready);
    } else {
        QueueSound(stream, input, start, data, ready);
    }
    Write(ready);
}

// Sound starts where its first sample's time stamp puts it (strh dwStart), and goes into
// the file in whole blocks: the bytes of a block cut by the end of a sample wait for the next.
void Recording::QueueSound(std::size_t stream, Input& input, std::optional<std::int64_t> start,
                           std::span<const std::uint8_t> data, std::vector<Packet>& ready) {
    if (!input.first_time) {
        input.first_time = std::max<std::int64_t>(start.value_or(0), 0);
        const auto& info = input.config.info;
        const double units = double(*input.first_time) * info.rate / std::max<std::uint32_t>(1, info.scale) / 1e7;
        writer_.SetStreamStart(stream, std::uint32_t(std::min(units + 0.5, 4294967295.0)));
    }
    const std::size_t block = std::max<std::uint32_t>(1, input.config.info.sample_size);
    std::vector<std::uint8_t> bytes = TakeBuffer(input);
    bytes.assign(input.carry.begin(), input.carry.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    const std::size_t whole = bytes.size() / block * block;
    input.carry.assign(bytes.begin() + std::ptrdiff_t(whole), bytes.end());
    if (whole == 0) {
        input.spare.push_back(std::move(bytes));
        return;
    }
    bytes.resize(whole);
    const std::int64_t at = SoundTime(input, input.queued_bytes);
    input.queued_bytes += whole;
    interleaver_.Push({stream, at, std::move(bytes), true}, ready);
}

std::uint64_t Recording::TimeJumps(std::size_t stream) const {
    const Input& input = inputs_.at(stream);
    return input.timeline ? input.timeline->Jumps() : 0;
}

bool Recording::EndOfStream(std::size_t stream) {
    Input& input = inputs_.at(stream);
    if (!finished_ && !input.ended) {
        input.ended = true;
        std::vector<Packet> ready;
        interleaver_.EndStream(stream, ready);
        Write(ready);
    }
    return std::all_of(inputs_.begin(), inputs_.end(), [](const Input& i) { return i.ended; });
}

void Recording::Flushed(std::size_t stream) {
    Input& input = inputs_.at(stream);
    input.ended = false;
    input.carry.clear();
    interleaver_.ResumeStream(stream);
}

void Recording::Finish() {
    if (finished_) return;
    finished_ = true;
    std::vector<Packet> ready;
    interleaver_.Drain(ready);
    Write(ready);
    writer_.Finish();
}

void Recording::Salvage() noexcept {
    finished_ = true;
    writer_.Salvage();
}

std::vector<std::uint8_t> Recording::TakeBuffer(Input& input) {
    if (input.spare.empty()) return {};
    std::vector<std::uint8_t> buffer = std::move(input.spare.back());
    input.spare.pop_back();
    return buffer;
}

void Recording::Write(std::vector<Packet>& ready) {
    for (auto& packet : ready) {
        writer_.WriteChunk(packet.stream, packet.data, packet.keyframe);
        Input& input = inputs_[packet.stream];
        std::int64_t end = packet.time;
        if (input.timeline) {
            end += input.config.frame_duration;
        } else {
            input.written_bytes += packet.data.size();
            end = SoundTime(input, input.written_bytes);
        }
        written_time_ = std::max(written_time_, end);
        if (packet.data.capacity() > 0) input.spare.push_back(std::move(packet.data));
    }
    ready.clear();
}

}  // namespace tolvi::avi
