#include "jpeg_frames.h"

#include <algorithm>

#include "filterkit/com_object.h"
#include "media/jpeg/jpeg_codec.h"

namespace tolvi::devices {
namespace {

// Enough threads for a 1280 x 720 frame every 33 ms where one encoding takes ~60 ms.
unsigned EncoderThreads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

}  // namespace

JpegFrames::JpegFrames(LONG width, LONG height, Draw draw)
    : width_(width), height_(height), draw_(std::move(draw)), ahead_(EncoderThreads() * 2) {
    const unsigned count = EncoderThreads();
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

JpegFrames::~JpegFrames() {
    {
        std::lock_guard lock(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool JpegFrames::NextToEncodeLocked(std::uint64_t& n) const {
    for (std::uint64_t candidate = base_; candidate < base_ + ahead_; ++candidate) {
        if (slots_.count(candidate) == 0) {
            n = candidate;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> JpegFrames::Frame(std::uint64_t n) {
    std::unique_lock lock(lock_);
    // Frames before n are no longer wanted (skipped, or of an earlier run).
    if (n < base_) slots_.clear();
    slots_.erase(slots_.begin(), slots_.lower_bound(n));
    base_ = n;
    changed_.notify_all();
    changed_.wait(lock, [&] {
        auto slot = slots_.find(n);
        return quit_ || (slot != slots_.end() && slot->second.done);
    });
    std::vector<std::uint8_t> jpeg;
    auto slot = slots_.find(n);
    if (slot != slots_.end()) {
        jpeg = std::move(slot->second.jpeg);
        slots_.erase(slot);
    }
    base_ = n + 1;
    changed_.notify_all();
    return jpeg;
}

void JpegFrames::Work() {
    const filterkit::ComApartment apartment(COINIT_MULTITHREADED);
    media::JpegEncoder encoder;
    std::vector<BYTE> picture(static_cast<size_t>(width_) * height_ * 3);
    std::unique_lock lock(lock_);
    for (;;) {
        std::uint64_t n = 0;
        changed_.wait(lock, [&] { return quit_ || NextToEncodeLocked(n); });
        if (quit_) return;
        slots_[n];  // taken
        lock.unlock();
        draw_(n, picture.data());
        std::vector<std::uint8_t> jpeg = encoder.Encode(picture.data(), width_, height_, width_ * 3);
        lock.lock();
        // A frame no longer wanted (the stream moved past it) was dropped from the slots.
        auto slot = slots_.find(n);
        if (slot != slots_.end() && !slot->second.done) {
            slot->second.jpeg = std::move(jpeg);
            slot->second.done = true;
            changed_.notify_all();
        }
    }
}

}  // namespace tolvi::devices
