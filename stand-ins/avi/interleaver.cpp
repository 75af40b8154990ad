#include "interleaver.h"

#include <algorithm>
#include <stdexcept>

namespace tolvi::avi {

Interleaver::Interleaver(std::size_t streams, std::int64_t window) : lanes_(streams), window_(window) {}

void Interleaver::push(Packet packet, std::vector<Packet>& ready) {
    Lane& lane = lanes_.at(packet.stream);
    lane.reached = std::max(lane.reached, packet.time);
    newest_ = std::max(newest_, packet.time);
    lane.queue.push_back(std::move(packet));
    release(ready, false);
}

void Interleaver::endStream(std::size_t stream, std::vector<Packet>& ready) {
    lanes_.at(stream).ended = true;
    release(ready, false);
}

void Interleaver::drain(std::vector<Packet>& ready) { release(ready, true); }

std::size_t Interleaver::queued() const {
    std::size_t count = 0;
    for (const auto& lane : lanes_) count += lane.queue.size();
    return count;
}

void Interleaver::release(std::vector<Packet>& ready, bool all) {
    for (;;) {
        Lane* first = nullptr;
        for (auto& lane : lanes_)
            if (!lane.queue.empty() && (first == nullptr || lane.queue.front().time < first->queue.front().time))
                first = &lane;
        if (first == nullptr) return;
        const std::int64_t time = first->queue.front().time;
        bool othersReached = true;
        for (const auto& lane : lanes_)
            if (&lane != first && !lane.ended && lane.queue.empty() && lane.reached < time) othersReached = false;
        const bool tooOld = newest_ != INT64_MIN && time <= newest_ - window_;
        if (!all && !othersReached && !tooOld) return;
        ready.push_back(std::move(first->queue.front()));
        first->queue.pop_front();
    }
}

}  // namespace tolvi::avi
