#include "interleaver.h"

#include <algorithm>
#include <stdexcept>

namespace tolvi::avi {

Interleaver::Interleaver(std::size_t streams, std::int64_t window) : lanes_(streams), window_(window) {}

void Interleaver::Push(Packet packet, std::vector<Packet>& ready) {
    Lane& lane = lanes_.at(packet.stream);
    lane.reached = std::max(lane.reached, packet.time);
    newest_ = std::max(newest_, packet.time);
    lane.queue.push_back(std::move(packet));
    Release(ready, false);
}

void Interleaver::EndStream(std::size_t stream, std::vector<Packet>& ready) {
    lanes_.at(stream).ended = true;
    Release(ready, false);
}

void Interleaver::Drain(std::vector<Packet>& ready) { Release(ready, true); }

std::size_t Interleaver::Queued() const {
    std::size_t count = 0;
    for (const auto& lane : lanes_) count += lane.queue.size();
    return count;
}

void Interleaver::Release(std::vector<Packet>& ready, bool all) {
    for (;;) {
        Lane* first = nullptr;
        for (auto& lane : lanes_)
            if (!lane.queue.empty() && (first == nullptr || lane.queue.front().time < first->queue.front().time))
                first = &lane;
        if (first == nullptr) return;
        const std::int64_t time = first->queue.front().time;
        bool others_reached = true;
        for (const auto& lane : lanes_)
            if (&lane != first && !lane.ended && lane.queue.empty() && lane.reached < time) others_reached = false;
        const bool too_old = newest_ != INT64_MIN && time <= newest_ - window_;
        if (!all && !others_reached && !too_old) return;
        ready.push_back(std::move(first->queue.front()));
        first->queue.pop_front();
    }
}

}  // namespace tolvi::avi
