#include "encoding_queue.h"

#include <algorithm>

#include "filterkit/com_object.h"

namespace tolvi::media {

unsigned EncodingQueue::DefaultWorkers() { return std::max(2u, std::thread::hardware_concurrency()); }

EncodingQueue::EncodingQueue(unsigned workers, size_t capacity, MakeEncoder makeEncoder, Deliver deliver,
                             DeliverEndOfStream endOfStream)
    : capacity_(capacity ? capacity : DefaultCapacity(workers ? workers : DefaultWorkers())),
      deliver_(std::move(deliver)),
      end_of_stream_(std::move(endOfStream)) {
    if (workers == 0) workers = DefaultWorkers();
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, makeEncoder] { WorkerLoop(makeEncoder); });
    delivery_ = std::thread([this] { DeliveryLoop(); });
}

EncodingQueue::~EncodingQueue() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    result_ready_.notify_all();
    for (auto& worker : workers_) worker.join();
    delivery_.join();
}

bool EncodingQueue::Push(CapturedFrame&& frame, const FrameTimes& times) {
    {
        std::lock_guard lock(lock_);
        if (stopping_ || next_sequence_ - next_delivery_ >= capacity_) {
            ++dropped_;
            return false;
        }
        waiting_.push_back(Job{next_sequence_++, generation_, std::move(frame), times});
    }
    work_ready_.notify_one();
    return true;
}

void EncodingQueue::PushEndOfStream() {
    {
        std::lock_guard lock(lock_);
        ends_of_stream_.push_back(next_sequence_);
    }
    result_ready_.notify_all();
}

void EncodingQueue::Discard() {
    std::lock_guard lock(lock_);
    ++generation_;
    waiting_.clear();
    done_.clear();
    ends_of_stream_.clear();
    next_delivery_ = next_sequence_;
}

std::uint64_t EncodingQueue::Dropped() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

std::uint64_t EncodingQueue::Delivered() const {
    std::lock_guard lock(lock_);
    return delivered_;
}

void EncodingQueue::WorkerLoop(MakeEncoder makeEncoder) {
    filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    Encoder encode = makeEncoder();
    std::unique_lock lock(lock_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        EncodedFrame result{encode(job.Frame), job.Times};
        job.Frame.Pixels = {};  // the raw frame's memory goes before the lock is taken
        lock.lock();
        // A frame of before a flush is forgotten.
        if (job.Generation != generation_) continue;
        done_.emplace(job.Sequence, std::move(result));
        result_ready_.notify_all();
    }
}

void EncodingQueue::DeliveryLoop() {
    // Downstream filters are COM objects called from this thread.
    filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    std::unique_lock lock(lock_);
    for (;;) {
        result_ready_.wait(lock, [this] {
            return stopping_ || done_.count(next_delivery_) != 0 ||
                   (!ends_of_stream_.empty() && ends_of_stream_.front() == next_delivery_);
        });
        if (stopping_) return;
        if (!ends_of_stream_.empty() && ends_of_stream_.front() == next_delivery_) {
            ends_of_stream_.erase(ends_of_stream_.begin());
            lock.unlock();
            end_of_stream_();
            lock.lock();
            continue;
        }
        auto found = done_.find(next_delivery_);
        EncodedFrame frame = std::move(found->second);
        done_.erase(found);
        const std::uint64_t generation = generation_;
        if (frame.Bytes.empty()) {
            // An encoder that failed loses the frame, as a full queue does.
            ++dropped_;
            ++next_delivery_;
            continue;
        }
        lock.unlock();
        deliver_(std::move(frame));
        lock.lock();
        // A flush while the frame was handed on has moved the numbers on already.
        if (generation == generation_) {
            ++next_delivery_;
            ++delivered_;
        }
    }
}

}  // namespace tolvi::media
