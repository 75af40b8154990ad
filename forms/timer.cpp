#include "timer.h"

#include <map>

#include "guard.h"

namespace forms {

namespace {
std::map<UINT_PTR, Timer*>& RunningTimers() {
    static std::map<UINT_PTR, Timer*> timers;
    return timers;
}
}  // namespace

Timer::~Timer() {
    enabled_ = false;
    Update();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Update();
}

void Timer::SetInterval(UINT interval) {
    if (interval_ == interval) return;
    interval_ = interval;
    Update();
}

void Timer::Update() {
    if (id_) {
        KillTimer(nullptr, id_);
        RunningTimers().erase(id_);
        id_ = 0;
    }
    if (enabled_ && interval_ > 0) {
        id_ = SetTimer(nullptr, 0, interval_, &Timer::TimerProc);
        if (id_) RunningTimers()[id_] = this;
    }
}

void CALLBACK Timer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto& timers = RunningTimers();
    auto found = timers.find(id);
    if (found == timers.end() || !found->second->OnTimer) return;
    auto handler = found->second->OnTimer;
    Guarded(handler);
}

}  // namespace forms
