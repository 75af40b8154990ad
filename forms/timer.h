#pragma once
// A timer that calls OnTimer on the user-interface thread every Interval milliseconds while
// enabled.
#include <windows.h>

#include <functional>

namespace forms {

class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    UINT Interval() const { return interval_; }
    void SetInterval(UINT interval);

    std::function<void()> OnTimer;

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    void Update();

    bool enabled_ = false;
    UINT interval_ = 1000;
    UINT_PTR id_ = 0;
};

}  // namespace forms
