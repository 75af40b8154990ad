// Hands the AVI writer's bytes on to another sink in large writes, made on a thread of its own:
// the next bytes are gathered while the last are written. Writes that follow one another fill
// a block; one elsewhere (a size filled in at a header) starts a block of its own. The blocks
// are written in the order they were made, so a later write over the same bytes wins.
//
// A failed write is thrown (WriteError) by a later WriteAt or by Drain(). Drain() before the
// sink goes: what is still gathered then is dropped.
#pragma once
#include "byte_sink.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvi::avi {

class StreamingSink : public ByteSink {
public:
    explicit StreamingSink(ByteSink& target, std::size_t block_size = 4u << 20, std::size_t blocks = 3);
    ~StreamingSink() override;
    StreamingSink(const StreamingSink&) = delete;
    StreamingSink& operator=(const StreamingSink&) = delete;

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    // Writes what is gathered, then cuts the target.
    bool Truncate(std::uint64_t size) noexcept override;
    // Returns once everything handed over is written; throws the first write's failure.
    void Drain();

private:
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint64_t at = 0;
        std::size_t used = 0;
    };
    void Run();
    void Submit();
    void ThrowIfFailed();

    ByteSink& target_;
    std::size_t block_size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;   // waiting to be written, in order
    std::vector<Block> free_;  // written, to be filled again
    std::size_t blocks_left_;  // not made yet
    Block current_;
    bool writing_ = false;
    bool stop_ = false;
    std::optional<WriteError> failure_;
    std::thread thread_;  // last: started once the rest exists
};

}  // namespace tolvi::avi
