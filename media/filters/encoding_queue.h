#pragma once
// Frames encoded on worker threads and handed on in the order they came, with their times.
// Push never waits: when as many frames as the queue holds are still on their way (waiting,
// being encoded, or waiting for their turn to be handed on), the frame is dropped and counted,
// before it is copied. One delivery thread hands the results and the stream's events (end of
// stream, a new segment) on in the order they were pushed, so whoever receives them is called
// from one thread at a time and may block (a multiplexer waiting for its disk) without holding
// up the thread that pushes.
//
// A frame that cannot be copied, whose encoder fails or throws, or that the receiver cannot take
// is dropped and counted; when frames keep failing (kFailuresInARow in a row) the queue says so
// once. No exception leaves a worker or the delivery thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
    std::vector<std::uint8_t> Bytes;
    FrameTimes Times;
};

class EncodingQueue {
public:
    // Made once on each worker thread (after it joined the multithreaded apartment), then
    // called for each frame that worker takes: S_OK with the encoded bytes, or the failure.
    using Encoder = std::function<HRESULT(const CapturedFrame& frame, std::vector<std::uint8_t>& encoded)>;
    using MakeEncoder = std::function<Encoder()>;
    // What became of a frame handed on: taken, lost and counted (too large to be held), or
    // refused (the stream downstream has ended; not counted).
    enum class Handed { Delivered, Dropped, Refused };
    using Deliver = std::function<Handed(EncodedFrame&& frame)>;
    using StreamEvent = std::function<void()>;
    // Told once, on a worker or the delivery thread, that frames keep failing, with the last failure.
    using KeepsFailing = std::function<void(HRESULT failure)>;

    static constexpr unsigned kFailuresInARow = 10;

    // workers and capacity of 0 take the defaults below. Throws when the threads cannot start.
    EncodingQueue(unsigned workers, size_t capacity, MakeEncoder makeEncoder, Deliver deliver,
                  KeepsFailing keepsFailing = {});
    // Stops (see RequestStop) and waits for the threads: a frame being encoded or handed on
    // is finished, nothing after it is handed on.
    ~EncodingQueue();
    EncodingQueue(const EncodingQueue&) = delete;
    EncodingQueue& operator=(const EncodingQueue&) = delete;

    // As many workers as the machine has cores, at least two.
    static unsigned DefaultWorkers();
    // Room for every worker's frame and a few more waiting.
    static size_t DefaultCapacity(unsigned workers) { return workers + 4; }

    // Takes a frame when there is room for it, and only then has copy make it (on the calling
    // thread, outside the queue's lock); false when it was dropped: no room, or copy threw.
    bool Push(const FrameTimes& times, const std::function<CapturedFrame()>& copy);
    // A frame the caller could not use (a sample shorter than a picture), counted as dropped.
    void CountDropped();
    // event runs on the delivery thread after every frame pushed before it was handed on.
    void PushEvent(StreamEvent event);
    // Forgets every frame and event not yet handed on (a flush); the workers go on with the next.
    void Discard();
    // Returns once nothing pushed before the last Discard is being handed on.
    void WaitForHandOver();
    // From now on nothing more is taken or handed on; returns at once.
    void RequestStop();

    std::uint64_t Dropped() const;
    std::uint64_t Delivered() const;
    unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }
    size_t Capacity() const { return capacity_; }

private:
    // Frame n lives in slots_[n % capacity_] from Push until it is handed on (or forgotten).
    struct Slot {
        enum class Stage { Free, Copying, Waiting, Encoding, Encoded, Failed };
        Stage Where = Stage::Free;
        std::uint64_t Sequence = 0;
        std::uint64_t Generation = 0;
        FrameTimes Times;
        CapturedFrame Frame;
        std::vector<std::uint8_t> Encoded;
        HRESULT Failure = S_OK;
    };
    struct PendingEvent {
        std::uint64_t Before;  // the number of the frame it goes before
        StreamEvent Event;
    };

    void WorkerLoop(const MakeEncoder& makeEncoder);
    void DeliveryLoop();
    Slot* NextToEncode();
    bool NextIsReady() const;
    // A frame lost: counted, and told once when kFailuresInARow have failed in a row. Called
    // with the lock held; returns the failure to tell (outside the lock), or S_OK.
    HRESULT CountFailure(HRESULT failure);
    void Tell(HRESULT failure);

    const size_t capacity_;
    Deliver deliver_;
    KeepsFailing keeps_failing_;

    mutable std::mutex lock_;
    std::condition_variable work_ready_;
    std::condition_variable result_ready_;
    std::condition_variable handed_over_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t next_sequence_ = 0;  // the number the next frame pushed gets
    std::uint64_t next_delivery_ = 0;  // the number handed on next
    bool handing_on_ = false;          // the delivery thread is in deliver_ or an event
    std::uint64_t handing_generation_ = 0;
    std::vector<Slot> slots_;
    std::deque<PendingEvent> events_;
    std::uint64_t dropped_ = 0;
    std::uint64_t delivered_ = 0;
    unsigned failures_in_a_row_ = 0;
    bool told_ = false;

    std::vector<std::thread> workers_;
    std::thread delivery_;
};

}  // namespace tolvi::media
