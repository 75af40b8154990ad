// The compressor's queue alone, with scripted encoders and receivers: frames handed on in the
// order they came with the stream's events in their places, a flush that waits for the frame
// being handed on, a stop that forgets what is queued, and frames that cannot be copied,
// encoded or taken each counted as dropped (and told once when they keep failing), never an
// exception out of the queue's threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/filters/encoding_queue.h"
#include "time_factor.h"

using tolvi::media::CapturedFrame;
using tolvi::media::EncodedFrame;
using tolvi::media::EncodingQueue;
using tolvi::media::FrameTimes;

namespace {

enum class Encoding { Works, Fails, Throws, RunsOutOfMemory };
enum class Taking { Takes, TooLarge, Throws };

// A queue whose frames carry their number as their one byte, encoded into one byte again; the
// receiver and the events write what reaches them into a log. Frames can be held in their
// encoding or in their hand-on until released.
class Scripted {
public:
    Scripted(unsigned workers, size_t capacity)
        : queue_(std::make_unique<EncodingQueue>(
              workers, capacity, [this] { return MakeEncoder(); },
              [this](EncodedFrame&& frame) { return Take(std::move(frame)); },
              [this](HRESULT failure) { Told(failure); })) {}
    ~Scripted() {
        ReleaseAll();
        queue_.reset();
    }

    EncodingQueue& Queue() { return *queue_; }
    void Stop() { queue_.reset(); }
    bool Running() const { return queue_ != nullptr; }

    void Set(int frame, Encoding encoding) {
        Locked([&] { encoding_[frame] = encoding; });
    }
    void Set(int frame, Taking taking) {
        Locked([&] { taking_[frame] = taking; });
    }
    void HoldEncoding(int frame) {
        Locked([&] { held_encoding_.insert(frame); });
    }
    void HoldHandOn(int frame) {
        Locked([&] { held_hand_on_.insert(frame); });
    }
    void ReleaseAll() {
        Locked([&] {
            held_encoding_.clear();
            held_hand_on_.clear();
        });
    }

    // Pushes frame n; copyThrows: its copy fails.
    bool Push(int n, bool copyThrows = false) {
        FrameTimes times;
        times.HasTimes = true;
        times.Start = n;
        return queue_->Push(times, [&] {
            Locked([&] { ++copies_; });
            if (copyThrows) throw std::bad_alloc();
            return CapturedFrame{{}, {static_cast<std::uint8_t>(n)}};
        });
    }
    void PushEvent(const std::string& name) {
        queue_->PushEvent([this, name] { Locked([&] { log_.push_back(name); }); });
    }
    void Note(const std::string& entry) {
        Locked([&] { log_.push_back(entry); });
    }

    // Waits until done holds (checked as things change, and every few milliseconds).
    bool WaitUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(tolvi::test::ScaledLimit(10000));
        std::unique_lock lock(lock_);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    // Called inside WaitUntil's condition (the lock is held).
    int InHandOn() const { return in_hand_on_; }
    size_t Encodings() const { return encodings_; }
    size_t LogSize() const { return log_.size(); }

    std::vector<std::string> Log() {
        std::lock_guard lock(lock_);
        return log_;
    }
    std::vector<HRESULT> Failures() {
        std::lock_guard lock(lock_);
        return told_;
    }
    int Copies() {
        std::lock_guard lock(lock_);
        return copies_;
    }

private:
    template <class Change>
    void Locked(Change change) {
        {
            std::lock_guard lock(lock_);
            change();
        }
        changed_.notify_all();
    }

    EncodingQueue::Encoder MakeEncoder() {
        return [this](const CapturedFrame& frame, std::vector<std::uint8_t>& encoded) {
            const int n = frame.Pixels.at(0);
            Encoding encoding = Encoding::Works;
            {
                std::unique_lock lock(lock_);
                ++encodings_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return held_encoding_.count(n) == 0; });
                if (encoding_.count(n)) encoding = encoding_[n];
            }
            switch (encoding) {
                case Encoding::Fails:
                    return E_FAIL;
                case Encoding::Throws:
                    throw std::runtime_error("the encoder gave up");
                case Encoding::RunsOutOfMemory:
                    throw std::bad_alloc();
                case Encoding::Works:
                    break;
            }
            encoded = {static_cast<std::uint8_t>(n)};
            return S_OK;
        };
    }

    EncodingQueue::Handed Take(EncodedFrame&& frame) {
        const int n = frame.Bytes.at(0);
        std::unique_lock lock(lock_);
        in_hand_on_ = n;
        changed_.notify_all();
        changed_.wait(lock, [&] { return held_hand_on_.count(n) == 0; });
        in_hand_on_ = -1;
        changed_.notify_all();
        const Taking taking = taking_.count(n) ? taking_[n] : Taking::Takes;
        if (taking == Taking::Throws) throw std::runtime_error("the receiver gave up");
        log_.push_back(std::to_string(n));
        return taking == Taking::TooLarge ? EncodingQueue::Handed::Dropped : EncodingQueue::Handed::Delivered;
    }

    void Told(HRESULT failure) {
        Locked([&] { told_.push_back(failure); });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<int, Encoding> encoding_;
    std::map<int, Taking> taking_;
    std::set<int> held_encoding_;
    std::set<int> held_hand_on_;
    int in_hand_on_ = -1;
    size_t encodings_ = 0;
    int copies_ = 0;
    std::vector<std::string> log_;
    std::vector<HRESULT> told_;
    std::unique_ptr<EncodingQueue> queue_;  // last: its threads go before what they use
};

struct Case {
    const char* name;
    unsigned workers;
    size_t capacity;
    std::function<void(Scripted&)> script;
    std::vector<std::string> log;  // what reached the receiver, in order
    std::uint64_t dropped;
    std::vector<HRESULT> told;  // what the queue said kept failing
};

TEST(EncodingQueue, HandsOnFramesAndEventsInOrderAndCountsWhatItLoses) {
    const auto all = [](size_t entries) { return [entries](Scripted& s) { return s.LogSize() >= entries; }; };
    const unsigned failing = EncodingQueue::kFailuresInARow;
    const Case cases[] = {
        {"end of stream after the frames before it, however slow the first one's encoding",
         3,
         8,
         [&](Scripted& s) {
             s.HoldEncoding(0);
             for (int n = 0; n < 3; ++n) ASSERT_TRUE(s.Push(n));
             s.PushEvent("end of stream");
             ASSERT_TRUE(s.WaitUntil([&] { return s.Encodings() == 3; }));
             s.ReleaseAll();
             ASSERT_TRUE(s.WaitUntil([&] { return all(4)(s); }));
         },
         {"0", "1", "2", "end of stream"},
         0,
         {}},
        {"a new segment between two frames stays between them",
         2,
         8,
         [&](Scripted& s) {
             s.HoldEncoding(0);
             ASSERT_TRUE(s.Push(0));
             s.PushEvent("new segment");
             ASSERT_TRUE(s.Push(1));
             s.ReleaseAll();
             ASSERT_TRUE(s.WaitUntil([&] { return all(3)(s); }));
         },
         {"0", "new segment", "1"},
         0,
         {}},
        {"a flush while a frame is handed on waits for it and forgets the rest",
         2,
         8,
         [&](Scripted& s) {
             s.HoldHandOn(0);
             for (int n = 0; n < 3; ++n) ASSERT_TRUE(s.Push(n));
             s.PushEvent("end of stream of before the flush");
             ASSERT_TRUE(s.WaitUntil([&] { return s.InHandOn() == 0 && s.Encodings() == 3; }));
             s.Queue().Discard();
             std::thread endFlush([&] {
                 s.Queue().WaitForHandOver();
                 s.Note("flush over");
             });
             s.ReleaseAll();
             endFlush.join();
             ASSERT_TRUE(s.Push(3));
             ASSERT_TRUE(s.WaitUntil([&] { return all(3)(s); }));
         },
         {"0", "flush over", "3"},
         0,
         {}},
        {"a stop with frames queued hands on none of them",
         2,
         8,
         [&](Scripted& s) {
             s.HoldHandOn(0);
             for (int n = 0; n < 3; ++n) ASSERT_TRUE(s.Push(n));
             s.PushEvent("end of stream");
             ASSERT_TRUE(s.WaitUntil([&] { return s.InHandOn() == 0; }));
             s.Queue().RequestStop();
             ASSERT_FALSE(s.Push(3)) << "nothing is taken once stopping";
             s.ReleaseAll();
             s.Stop();
         },
         {"0"},
         0,
         {}},
        {"an encoder that fails or throws loses only its frame",
         2,
         8,
         [&](Scripted& s) {
             s.Set(1, Encoding::Fails);
             s.Set(2, Encoding::Throws);
             s.Set(3, Encoding::RunsOutOfMemory);
             for (int n = 0; n < 5; ++n) ASSERT_TRUE(s.Push(n));
             ASSERT_TRUE(s.WaitUntil([&] { return all(2)(s) && s.Queue().Dropped() == 3; }));
         },
         {"0", "4"},
         3,
         {}},
        {"frames that keep failing are told once, with the failure",
         2,
         2 * failing + 2,
         [&](Scripted& s) {
             for (int n = 0; n < int(2 * failing); ++n) s.Set(n, Encoding::RunsOutOfMemory);
             for (int n = 0; n < int(2 * failing); ++n) ASSERT_TRUE(s.Push(n));
             ASSERT_TRUE(s.WaitUntil([&] { return s.Queue().Dropped() == 2 * failing; }));
         },
         {},
         2 * failing,
         {E_OUTOFMEMORY}},
        {"a frame too large to be taken is one counted drop",
         2,
         8,
         [&](Scripted& s) {
             s.Set(1, Taking::TooLarge);
             for (int n = 0; n < 3; ++n) ASSERT_TRUE(s.Push(n));
             ASSERT_TRUE(s.WaitUntil([&] { return all(3)(s); }));
         },
         {"0", "1", "2"},
         1,
         {}},
        {"a receiver that throws loses the frame",
         2,
         8,
         [&](Scripted& s) {
             s.Set(1, Taking::Throws);
             for (int n = 0; n < 3; ++n) ASSERT_TRUE(s.Push(n));
             ASSERT_TRUE(s.WaitUntil([&] { return all(2)(s) && s.Queue().Dropped() == 1; }));
         },
         {"0", "2"},
         1,
         {}},
        {"a full queue drops a frame before copying it; a copy that fails is a drop",
         1,
         1,
         [&](Scripted& s) {
             s.HoldEncoding(0);
             ASSERT_TRUE(s.Push(0));
             ASSERT_FALSE(s.Push(1));
             EXPECT_EQ(s.Copies(), 1) << "a frame without room is not copied";
             s.ReleaseAll();
             ASSERT_TRUE(s.WaitUntil([&] { return all(1)(s); }));
             ASSERT_TRUE(s.WaitUntil([&] { return s.Queue().Dropped() == 1; }));
             // Room again (frame 0 handed on): frame 2's copy fails, frame 3 goes on.
             ASSERT_TRUE(s.WaitUntil([&] { return s.Queue().Delivered() == 1; }));
             EXPECT_FALSE(s.Push(2, true));
             EXPECT_EQ(s.Copies(), 2);
             ASSERT_TRUE(s.WaitUntil([&] { return s.Queue().Dropped() == 2; }));
             ASSERT_TRUE(s.Push(3));
             ASSERT_TRUE(s.WaitUntil([&] { return all(2)(s); }));
         },
         {"0", "3"},
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s(c.workers, c.capacity);
        c.script(s);
        EXPECT_EQ(s.Log(), c.log);
        EXPECT_EQ(s.Failures(), c.told);
        if (s.Running()) {
            EXPECT_EQ(s.Queue().Dropped(), c.dropped);
        }
    }
}

}  // namespace
