#include "encoding_queue.h"

#include <algorithm>
#include <new>

#include "filterkit/com_object.h"

namespace tolvi::media {

namespace {

// Runs work (which returns an HRESULT); an exception it throws becomes the failure it stands for.
template <class Work>
HRESULT Guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

unsigned EncodingQueue::DefaultWorkers() { return std::max(2u, std::thread::hardware_concurrency()); }

EncodingQueue::EncodingQueue(unsigned workers, size_t capacity, MakeEncoder makeEncoder, Deliver deliver,
                             KeepsFailing keepsFailing)
    : capacity_(capacity ? capacity : DefaultCapacity(workers ? workers : DefaultWorkers())),
      deliver_(std::move(deliver)),
      keeps_failing_(std::move(keepsFailing)),
      slots_(capacity_) {
    if (workers == 0) workers = DefaultWorkers();
    try {
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, makeEncoder] { WorkerLoop(makeEncoder); });
        delivery_ = std::thread([this] { DeliveryLoop(); });
    } catch (...) {
        RequestStop();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

EncodingQueue::~EncodingQueue() {
    RequestStop();
    for (auto& worker : workers_) worker.join();
    delivery_.join();
}

void EncodingQueue::RequestStop() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    result_ready_.notify_all();
    handed_over_.notify_all();
}

bool EncodingQueue::Push(const FrameTimes& times, const std::function<CapturedFrame()>& copy) {
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(lock_);
        Slot& slot = slots_[next_sequence_ % capacity_];
        // A slot still taken by a frame from before a flush (being encoded) is no room either.
        if (stopping_ || next_sequence_ - next_delivery_ >= capacity_ || slot.Where != Slot::Stage::Free) {
            ++dropped_;
            return false;
        }
        sequence = next_sequence_++;
        slot.Where = Slot::Stage::Copying;
        slot.Sequence = sequence;
        slot.Generation = generation_;
        slot.Times = times;
        slot.Failure = S_OK;
    }
    CapturedFrame frame;
    const HRESULT copied = Guarded([&] {
        frame = copy();
        return S_OK;
    });
    {
        std::lock_guard lock(lock_);
        Slot& slot = slots_[sequence % capacity_];
        if (stopping_ || slot.Generation != generation_) {
            slot.Where = Slot::Stage::Free;  // flushed meanwhile: the frame goes with this call
        } else if (FAILED(copied)) {
            slot.Where = Slot::Stage::Failed;  // counted in its turn, as an encoder's failure is
            slot.Failure = copied;
        } else {
            slot.Frame = std::move(frame);
            slot.Where = Slot::Stage::Waiting;
        }
    }
    if (SUCCEEDED(copied))
        work_ready_.notify_one();
    else
        result_ready_.notify_all();
    return SUCCEEDED(copied);
}

void EncodingQueue::CountDropped() {
    std::lock_guard lock(lock_);
    ++dropped_;
}

void EncodingQueue::PushEvent(StreamEvent event) {
    {
        std::lock_guard lock(lock_);
        events_.push_back(PendingEvent{next_sequence_, std::move(event)});
    }
    result_ready_.notify_all();
}

void EncodingQueue::Discard() {
    std::lock_guard lock(lock_);
    ++generation_;
    // Frames being copied or encoded keep their slots until their thread lets them go.
    for (Slot& slot : slots_) {
        if (slot.Where == Slot::Stage::Copying || slot.Where == Slot::Stage::Encoding) continue;
        slot.Where = Slot::Stage::Free;
        slot.Frame.Pixels = {};
        slot.Encoded = {};
    }
    events_.clear();
    next_delivery_ = next_sequence_;
}

void EncodingQueue::WaitForHandOver() {
    std::unique_lock lock(lock_);
    handed_over_.wait(lock, [this] { return stopping_ || !handing_on_ || handing_generation_ == generation_; });
}

std::uint64_t EncodingQueue::Dropped() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

std::uint64_t EncodingQueue::Delivered() const {
    std::lock_guard lock(lock_);
    return delivered_;
}

EncodingQueue::Slot* EncodingQueue::NextToEncode() {
    for (std::uint64_t n = next_delivery_; n < next_sequence_; ++n) {
        Slot& slot = slots_[n % capacity_];
        if (slot.Sequence == n && slot.Where == Slot::Stage::Waiting) return &slot;
    }
    return nullptr;
}

bool EncodingQueue::NextIsReady() const {
    if (!events_.empty() && events_.front().Before == next_delivery_) return true;
    if (next_delivery_ >= next_sequence_) return false;
    const Slot& slot = slots_[next_delivery_ % capacity_];
    return slot.Sequence == next_delivery_ && (slot.Where == Slot::Stage::Encoded || slot.Where == Slot::Stage::Failed);
}

HRESULT EncodingQueue::CountFailure(HRESULT failure) {
    ++dropped_;
    if (++failures_in_a_row_ < kFailuresInARow || told_) return S_OK;
    told_ = true;
    return failure;
}

void EncodingQueue::Tell(HRESULT failure) {
    if (!keeps_failing_) return;
    Guarded([&] {
        keeps_failing_(failure);
        return S_OK;
    });
}

void EncodingQueue::WorkerLoop(const MakeEncoder& makeEncoder) {
    filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    Encoder encode;
    std::unique_lock lock(lock_);
    for (;;) {
        Slot* slot = nullptr;
        work_ready_.wait(lock, [&] { return stopping_ || (slot = NextToEncode()) != nullptr; });
        if (stopping_) return;
        slot->Where = Slot::Stage::Encoding;
        CapturedFrame frame = std::move(slot->Frame);
        lock.unlock();
        std::vector<std::uint8_t> encoded;
        const HRESULT result = Guarded([&] {
            // An encoder that could not be made is asked for again with the next frame.
            if (!encode) encode = makeEncoder();
            return encode(frame, encoded);
        });
        frame.Pixels = {};  // the raw frame's memory goes before the lock is taken
        lock.lock();
        if (slot->Generation != generation_) {
            slot->Where = Slot::Stage::Free;  // a frame of before a flush is forgotten
        } else if (FAILED(result) || encoded.empty()) {
            slot->Where = Slot::Stage::Failed;
            slot->Failure = FAILED(result) ? result : E_FAIL;
        } else {
            slot->Encoded = std::move(encoded);
            slot->Where = Slot::Stage::Encoded;
        }
        result_ready_.notify_all();
    }
}

void EncodingQueue::DeliveryLoop() {
    // Downstream filters are COM objects called from this thread.
    filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    std::unique_lock lock(lock_);
    for (;;) {
        result_ready_.wait(lock, [this] { return stopping_ || NextIsReady(); });
        if (stopping_) return;
        handing_generation_ = generation_;
        if (!events_.empty() && events_.front().Before == next_delivery_) {
            StreamEvent event = std::move(events_.front().Event);
            events_.pop_front();
            handing_on_ = true;
            lock.unlock();
            const HRESULT result = Guarded([&] {
                event();
                return S_OK;
            });
            event = nullptr;
            // An event that could not be passed on (an end of stream lost) is told at once.
            if (FAILED(result)) Tell(result);
            lock.lock();
            handing_on_ = false;
            handed_over_.notify_all();
            continue;
        }
        Slot& slot = slots_[next_delivery_ % capacity_];
        if (slot.Where == Slot::Stage::Failed) {
            slot.Where = Slot::Stage::Free;
            ++next_delivery_;
            const HRESULT tell = CountFailure(slot.Failure);
            if (FAILED(tell)) {
                lock.unlock();
                Tell(tell);
                lock.lock();
            }
            continue;
        }
        EncodedFrame frame{std::move(slot.Encoded), slot.Times};
        slot.Encoded = {};
        slot.Where = Slot::Stage::Free;
        handing_on_ = true;
        lock.unlock();
        Handed handed = Handed::Dropped;
        const HRESULT result = Guarded([&] {
            handed = deliver_(std::move(frame));
            return S_OK;
        });
        frame.Bytes = {};
        lock.lock();
        handing_on_ = false;
        handed_over_.notify_all();
        if (SUCCEEDED(result) && handed == Handed::Delivered) {
            ++delivered_;
            failures_in_a_row_ = 0;
        }
        // A flush while the frame was handed on has moved the numbers on already.
        if (handing_generation_ != generation_) continue;
        ++next_delivery_;
        if (FAILED(result)) {
            const HRESULT tell = CountFailure(result);
            if (FAILED(tell)) {
                lock.unlock();
                Tell(tell);
                lock.lock();
            }
        } else if (handed == Handed::Dropped) {
            ++dropped_;
        }
        // Refused: the stream downstream has ended until the next flush or stop; not counted.
    }
}

}  // namespace tolvi::media
