// The device's fault switch (see tolvi_devices/registration.h), watched by its streaming
// threads. The first thread to see the switch change reports it to the graph, so a device
// with two output pins reports once. Re-armed at each start: a device still faulty when
// started again reports again.
#pragma once

#include <mutex>
#include <string>

#include "filterkit/filter.h"
#include "tolvi_devices/registration.h"

namespace tolvi::devices {

class FaultSwitch {
public:
    FaultSwitch(filterkit::Filter& filter, std::wstring instance);
    FaultSwitch(const FaultSwitch&) = delete;
    FaultSwitch& operator=(const FaultSwitch&) = delete;

    // Called when the filter starts streaming (Stopped -> Paused).
    void Rearm();
    // Reads the switch (the registry at most every kPollMs), reports a change to the graph
    // once, and answers the fault now in force.
    DeviceFault Poll();

    // The device's instance name, under which its state is kept.
    const std::wstring& Instance() const { return instance_; }

    static constexpr ULONGLONG kPollMs = 50;

private:
    filterkit::Filter& filter_;
    std::wstring instance_;
    std::mutex mutex_;
    DeviceFault reported_ = DeviceFault::None;
    DeviceFault current_ = DeviceFault::None;
    ULONGLONG next_read_ = 0;
};

}  // namespace tolvi::devices
