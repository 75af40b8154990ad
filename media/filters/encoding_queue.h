#pragma once
// Frames encoded on worker threads and handed on in the order they came, with their times.
// Push never waits: when as many frames as the queue holds are still on their way (waiting,
// being encoded, or waiting for their turn to be handed on), the frame is dropped and counted.
// One delivery thread hands the results on in order, so whoever receives them is called from
// one thread at a time and may block (a multiplexer waiting for its disk) without holding up
// the thread that pushes.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

#include "media/picture/picture_layout.h"

namespace tolvi::media {

struct FrameTimes {
    bool HasTimes = false;
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME Stop = 0;
    bool Discontinuity = false;
};

struct EncodedFrame {
    std::vector<std::uint8_t> Bytes;  // empty when the encoder failed
    FrameTimes Times;
};

class EncodingQueue {
public:
    // Made once on each worker thread (after it joined the multithreaded apartment), then
    // called for each frame that worker takes.
    using Encoder = std::function<std::vector<std::uint8_t>(const CapturedFrame& frame)>;
    using MakeEncoder = std::function<Encoder()>;
    using Deliver = std::function<void(EncodedFrame&& frame)>;
    using DeliverEndOfStream = std::function<void()>;

    // workers and capacity of 0 take the defaults below.
    EncodingQueue(unsigned workers, size_t capacity, MakeEncoder makeEncoder, Deliver deliver,
                  DeliverEndOfStream endOfStream);
    ~EncodingQueue();
    EncodingQueue(const EncodingQueue&) = delete;
    EncodingQueue& operator=(const EncodingQueue&) = delete;

    // As many workers as the machine has cores, at least two.
    static unsigned DefaultWorkers();
    // Room for every worker's frame and a few more waiting.
    static size_t DefaultCapacity(unsigned workers) { return workers + 4; }

    // Takes the frame; false when the queue was full and the frame was dropped.
    bool Push(CapturedFrame&& frame, const FrameTimes& times);
    // End of stream goes on after every frame pushed before it.
    void PushEndOfStream();
    // Forgets every frame not yet handed on (a flush); the workers go on with the next.
    void Discard();

    std::uint64_t Dropped() const;
    std::uint64_t Delivered() const;
    unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }
    size_t Capacity() const { return capacity_; }

private:
    struct Job {
        std::uint64_t Sequence;
        std::uint64_t Generation;
        CapturedFrame Frame;
        FrameTimes Times;
    };
    void WorkerLoop(MakeEncoder makeEncoder);
    void DeliveryLoop();

    const size_t capacity_;
    Deliver deliver_;
    DeliverEndOfStream end_of_stream_;

    mutable std::mutex lock_;
    std::condition_variable work_ready_;
    std::condition_variable result_ready_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t next_sequence_ = 0;            // the number the next frame pushed gets
    std::uint64_t next_delivery_ = 0;            // the number handed on next
    std::vector<std::uint64_t> ends_of_stream_;  // sequence numbers end of stream follows
    std::deque<Job> waiting_;
    std::map<std::uint64_t, EncodedFrame> done_;
    std::uint64_t dropped_ = 0;
    std::uint64_t delivered_ = 0;

    std::vector<std::thread> workers_;
    std::thread delivery_;
};

}  // namespace tolvi::media
