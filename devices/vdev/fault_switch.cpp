#include "fault_switch.h"

#include <dshow.h>
#include <evcode.h>

namespace tolvi::devices {

FaultSwitch::FaultSwitch(filterkit::Filter& filter, std::wstring instance)
    : filter_(filter), instance_(std::move(instance)) {}

void FaultSwitch::Rearm() {
    std::lock_guard lock(mutex_);
    reported_ = DeviceFault::None;
    next_read_ = 0;
}

DeviceFault FaultSwitch::Poll() {
    DeviceFault before;
    DeviceFault now;
    {
        std::lock_guard lock(mutex_);
        const ULONGLONG tick = GetTickCount64();
        if (tick < next_read_) return current_;
        next_read_ = tick + kPollMs;
        current_ = ReadDeviceFault(instance_);
        if (current_ == reported_) return current_;
        before = reported_;
        now = reported_ = current_;
    }
    // The graph is told outside the lock; the filter's IUnknown is not referenced for the
    // event (the graph holds the filter while the event is handled).
    const auto self = reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(static_cast<IBaseFilter*>(&filter_)));
    switch (now) {
        case DeviceFault::Lost:
            filter_.NotifyEvent(EC_DEVICE_LOST, self, 0);
            break;
        case DeviceFault::StreamError:
            filter_.NotifyEvent(EC_ERRORABORT, kDeviceFaultError, 0);
            break;
        case DeviceFault::None:
            if (before == DeviceFault::Lost) filter_.NotifyEvent(EC_DEVICE_LOST, self, 1);
            break;
        case DeviceFault::DropOut:  // a device that drops out says nothing
            break;
    }
    return now;
}

}  // namespace tolvi::devices
