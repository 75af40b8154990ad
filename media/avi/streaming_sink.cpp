#include "streaming_sink.h"

#include <algorithm>
#include <cstring>

namespace tolvi::avi {

StreamingSink::StreamingSink(ByteSink& target, std::size_t block_size, std::size_t blocks)
    : target_(target),
      block_size_(std::max<std::size_t>(block_size, 1)),
      blocks_left_(std::max<std::size_t>(blocks, 2)) {
    current_.bytes.resize(block_size_);
    --blocks_left_;
    thread_ = std::thread([this] { Run(); });
}

StreamingSink::~StreamingSink() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        full_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void StreamingSink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    ThrowIfFailed();
    while (!bytes.empty()) {
        if (current_.used == 0) current_.at = offset;
        const bool inside = offset >= current_.at && offset - current_.at <= current_.used;
        if (!inside || offset - current_.at == block_size_) {
            Submit();
            continue;
        }
        const auto at = std::size_t(offset - current_.at);
        const std::size_t part = std::min(bytes.size(), block_size_ - at);
        std::memcpy(current_.bytes.data() + at, bytes.data(), part);
        current_.used = std::max(current_.used, at + part);
        bytes = bytes.subspan(part);
        offset += part;
    }
}

// Hands the current block to the thread and takes an empty one, waiting for one to be written
// when all are in use.
void StreamingSink::Submit() {
    if (current_.used == 0) return;
    std::unique_lock lock(mutex_);
    full_.push_back(std::move(current_));
    changed_.notify_all();
    if (free_.empty() && blocks_left_ > 0) {
        --blocks_left_;
        current_ = Block{};
        lock.unlock();
        current_.bytes.resize(block_size_);
        return;
    }
    changed_.wait(lock, [this] { return !free_.empty(); });
    current_ = std::move(free_.back());
    free_.pop_back();
    current_.used = 0;
}

void StreamingSink::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
        if (stop_) return;
        Block block = std::move(full_.front());
        full_.pop_front();
        writing_ = true;
        const bool failed = failure_.has_value();
        lock.unlock();
        std::optional<WriteError> error;
        if (!failed) {
            try {
                target_.WriteAt(block.at, {block.bytes.data(), block.used});
            } catch (const WriteError& e) {
                error = e;
            }
        }
        lock.lock();
        if (error && !failure_) failure_ = error;
        writing_ = false;
        free_.push_back(std::move(block));
        changed_.notify_all();
    }
}

void StreamingSink::Drain() {
    Submit();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_.empty() && !writing_; });
    }
    ThrowIfFailed();
}

void StreamingSink::ThrowIfFailed() {
    std::lock_guard lock(mutex_);
    if (failure_) throw *failure_;
}

bool StreamingSink::Truncate(std::uint64_t size) noexcept {
    try {
        Drain();
    } catch (...) {
    }
    return target_.Truncate(size);
}

}  // namespace tolvi::avi
