// Orders the chunks of several streams by time before they are written, so that a reader
// finds the sound and the picture of the same moment close together in the file. Each stream
// delivers its own chunks in time order; a chunk is released once every other stream still
// running has reached its time, or once it is older than the newest chunk by the window.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

namespace tolvi::avi {

struct Packet {
    std::size_t stream = 0;
    std::int64_t time = 0;  // file time of the chunk's start, 100 ns
    std::vector<std::uint8_t> data;
    bool keyframe = true;
};

class Interleaver {
public:
    // `window`: the longest time a chunk waits for the other streams (100 ns units).
    Interleaver(std::size_t streams, std::int64_t window);

    // Queues a chunk and appends to `ready` those that can be written now, in order.
    void Push(Packet packet, std::vector<Packet>& ready);
    // Marks a stream as finished: the others no longer wait for it.
    void EndStream(std::size_t stream, std::vector<Packet>& ready);
    // The stream sends again (after a flush): the others wait for it again.
    void ResumeStream(std::size_t stream) { lanes_.at(stream).ended = false; }
    // Releases everything still queued, in time order (the graph stops).
    void Drain(std::vector<Packet>& ready);

    std::size_t Queued() const;

private:
    struct Lane {
        std::deque<Packet> queue;
        std::int64_t reached = INT64_MIN;
        bool ended = false;
    };
    void Release(std::vector<Packet>& ready, bool all);

    std::vector<Lane> lanes_;
    std::int64_t window_;
    std::int64_t newest_ = INT64_MIN;
};

}  // namespace tolvi::avi
