#include "jpeg_frames.h"

#include <algorithm>

#include "media/jpeg/row_reusing_jpeg_encoder.h"

namespace tolvi::devices {
namespace {

// Enough threads for a frame every 33 ms where one picture has to be coded whole: the sensor
// picture's noise changes every row, and a 1920 x 1080 frame of it takes some 20 ms.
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
    media::RowReusingJpegEncoder encoder(width_, height_);
    std::vector<BYTE> picture(static_cast<size_t>(width_) * height_ * 3);
    std::vector<BYTE> scratch;
    std::unique_lock lock(lock_);
    for (;;) {
        std::uint64_t n = 0;
        changed_.wait(lock, [&] { return quit_ || NextToEncodeLocked(n); });
        if (quit_) return;
        slots_[n];  // taken
        lock.unlock();
        draw_(n, picture.data(), scratch);
        std::vector<std::uint8_t> jpeg = encoder.Encode(picture.data(), static_cast<size_t>(width_) * 3);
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
