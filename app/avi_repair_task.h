#pragma once
// One run of "Repair Avi...": the repair on a worker thread of its own, so that the window,
// the preview and a recording go on meanwhile, and the small progress window that shows it,
// owned by the main window. When the repair has ended, the worker posts a message to the
// main window; the window's thread then takes the result. The object going (the program
// closed) cancels a repair still running and waits for the worker, which removes the
// unfinished copy.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "forms/progress_window.h"
#include "forms/timer.h"
#include "media/avi/avi_repair.h"

namespace app {

class AviRepairTask {
public:
    AviRepairTask(std::wstring path, HWND owner, UINT endedMessage, int dpi);
    ~AviRepairTask();
    AviRepairTask(const AviRepairTask&) = delete;
    AviRepairTask& operator=(const AviRepairTask&) = delete;

    const std::wstring& Path() const { return path_; }
    // The worker has ended (its message may still be on its way).
    bool Ended() const { return ended_.load(); }
    // Asks the worker to stop; it ends soon after, with the outcome Cancelled.
    void Cancel() { cancel_ = true; }
    void BringToFront() const;
    HWND ProgressWindowHandle() const { return progress_.Handle(); }

    // Once ended: the repair's result, or the text of the error that ended it.
    struct Outcome {
        std::optional<tolvi::avi::RepairResult> result;
        std::wstring error;
    };
    Outcome Take();

private:
    void Work() noexcept;

    std::wstring path_;
    HWND owner_;
    UINT endedMessage_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{1};
    Outcome outcome_;  // written by the worker before ended_, read after it
    forms::ProgressWindow progress_;
    forms::Timer progressTick_;
    std::thread worker_;  // last: started once the rest exists, joined before the rest goes
};

}  // namespace app
