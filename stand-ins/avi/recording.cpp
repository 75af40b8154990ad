#include "recording.h"

namespace tolvi::avi {
namespace {

std::vector<StreamInfo> infosOf(const std::vector<RecordingStream>& streams) {
    std::vector<StreamInfo> infos;
    for (const auto& s : streams) infos.push_back(s.info);
    return infos;
}

constexpr std::int64_t kDefaultFrameDuration = 333'333;  // 30 frames a second

}  // namespace

Recording::Recording(ByteSink& sink, std::vector<RecordingStream> streams, RecordingOptions options)
    : writer_(sink, infosOf(streams), options.writer), interleaver_(streams.size(), options.interleaveWindow) {
    for (auto& s : streams) {
        Input input;
        input.config = std::move(s);
        if (input.config.info.kind == StreamKind::Video) {
            if (input.config.frameDuration <= 0) input.config.frameDuration = kDefaultFrameDuration;
            input.timeline.emplace(input.config.frameDuration);
        }
        inputs_.push_back(std::move(input));
    }
}

std::int64_t Recording::audioTime(const Input& input, std::uint64_t bytes) const {
    const std::uint32_t rate = input.config.bytesPerSecond;
    if (rate == 0) return 0;
    return std::int64_t(bytes * 10'000'000ull / rate);
}

void Recording::receive(std::size_t stream, std::optional<std::int64_t> start, std::span<const std::uint8_t> data,
                        bool keyframe) {
    if (finished_) return;
    Input& input = inputs_.at(stream);
    std::vector<Packet> ready;
    if (input.timeline) {
        FrameTimeline& timeline = *input.timeline;
        const std::int64_t at = start.value_or(timeline.timeOf(timeline.frames()));
        const std::uint64_t firstSlot = timeline.frames();
        const std::uint64_t gap = timeline.place(at);
        for (std::uint64_t n = 0; n < gap; ++n)
            interleaver_.push({stream, timeline.timeOf(firstSlot + n), {}, false}, ready);
        interleaver_.push({stream, timeline.timeOf(firstSlot + gap), {data.begin(), data.end()}, keyframe}, ready);
    } else {
        const std::int64_t at = audioTime(input, input.bytes);
        input.bytes += data.size();
        interleaver_.push({stream, at, {data.begin(), data.end()}, true}, ready);
    }
    write(ready);
}

void Recording::endOfStream(std::size_t stream) {
    if (finished_) return;
    std::vector<Packet> ready;
    interleaver_.endStream(stream, ready);
    write(ready);
}

void Recording::finish() {
    if (finished_) return;
    finished_ = true;
    std::vector<Packet> ready;
    interleaver_.drain(ready);
    write(ready);
    writer_.finish();
}

void Recording::write(std::vector<Packet>& ready) {
    for (auto& packet : ready) {
        writer_.writeChunk(packet.stream, packet.data, packet.keyframe);
        Input& input = inputs_[packet.stream];
        std::int64_t end = packet.time;
        if (input.timeline) {
            end += input.config.frameDuration;
        } else {
            input.writtenBytes += packet.data.size();
            end = audioTime(input, input.writtenBytes);
        }
        writtenTime_ = std::max(writtenTime_, end);
    }
    ready.clear();
}

}  // namespace tolvi::avi
