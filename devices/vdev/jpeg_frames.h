// The JPEGs of an MJPG camera format, made as a camera's encoder makes them: ahead of time, on
// threads of their own, so that the streaming thread only copies a finished frame. The coder
// (media/jpeg's RowReusingJpegEncoder) codes each band of the test picture's repeated rows
// once, so that a frame of the clean picture costs a few rows of coding at any size. A frame's
// picture depends on its number alone, so the frames after the one asked for are encoded while
// it is delivered; a frame asked for out of turn (the stream came late and skipped ahead, or
// started again) is encoded then, and the frames asked for later wait for it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvi::devices {

class JpegFrames {
public:
    // Draws frame n as a top-down 24-bit BGR picture of width * height pixels (rows width * 3
    // bytes long) into the buffer. scratch is the calling thread's own, kept from one frame to the
    // next (for a picture drawn another way first): a frame of 1920 x 1080 allocated and zeroed
    // afresh each time costs more than its coding, in page faults most of all.
    using Draw = std::function<void(std::uint64_t n, BYTE* bgrTopDown, std::vector<BYTE>& scratch)>;

    JpegFrames(LONG width, LONG height, Draw draw);
    ~JpegFrames();
    JpegFrames(const JpegFrames&) = delete;
    JpegFrames& operator=(const JpegFrames&) = delete;

    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    // The JPEG of frame n, waited for; empty when it could not be made.
    std::vector<std::uint8_t> Frame(std::uint64_t n);

private:
    void Work();
    // The lowest frame of the window ahead that no thread has taken yet; false when none.
    bool NextToEncodeLocked(std::uint64_t& n) const;

    const LONG width_;
    const LONG height_;
    Draw draw_;
    const std::uint64_t ahead_;  // frames encoded ahead of the one asked for

    std::mutex lock_;
    std::condition_variable changed_;
    bool quit_ = false;
    std::uint64_t base_ = 0;  // the next frame the stream will ask for
    struct Slot {
        bool done = false;
        std::vector<std::uint8_t> jpeg;
    };
    std::map<std::uint64_t, Slot> slots_;  // taken or finished frames from base_ on
    std::vector<std::thread> threads_;
};

}  // namespace tolvi::devices
