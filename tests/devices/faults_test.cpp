// The devices' fault switch: set from outside, a streaming device stops delivering and tells
// its graph (EC_DEVICE_LOST or EC_ERRORABORT, once per device), and comes back; a microphone
// drops out silently; the tool sets the switch by a device's name.
#include <gtest/gtest.h>

#include <dshow.h>
#include <evcode.h>
#include <uuids.h>

#include <memory>

#include "devices_test_util.h"
#include "sample_sink.h"

using namespace tolvi::test;
using namespace tolvi::devices;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

// Clears a device's switch when the test leaves, however it leaves.
class FaultCleared {
public:
    explicit FaultCleared(std::wstring instance) : instance_(std::move(instance)) {}
    ~FaultCleared() { WriteDeviceFault(instance_, DeviceFault::None); }
    FaultCleared(const FaultCleared&) = delete;
    FaultCleared& operator=(const FaultCleared&) = delete;

private:
    std::wstring instance_;
};

// The first device of a category in a graph, every output pin into a sink of its own.
struct DeviceGraph {
    Graph graph;
    ComPtr<IBaseFilter> device;
    std::vector<ComPtr<SampleSink>> sinks;

    ::testing::AssertionResult Build(REFCLSID category, const GUID& major) {
        device = BindNth(category, 0);
        if (!device) return ::testing::AssertionFailure() << "no device to bind";
        if (graph.builder->AddFilter(device.Get(), L"Device") != S_OK)
            return ::testing::AssertionFailure() << "AddFilter";
        for (const auto& pin : PinsOf(device.Get())) {
            if (PinDirection(pin.Get()) != PINDIR_OUTPUT) continue;
            auto sink = SampleSink::Make(major);
            graph.builder->AddFilter(sink.Get(), nullptr);
            const HRESULT hr =
                graph.builder->ConnectDirect(pin.Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
            if (hr != S_OK) return ::testing::AssertionFailure() << "connecting a pin: " << HrText(hr);
            sinks.push_back(sink);
        }
        return ::testing::AssertionSuccess();
    }
    size_t Delivered() const {
        size_t count = 0;
        for (const auto& sink : sinks) count += sink->Samples().size();
        return count;
    }
    void ClearSinks() {
        for (auto& sink : sinks) sink->Clear();
    }
};

struct FaultCase {
    const char* name;
    const wchar_t* set;
    const CLSID* category;
    const GUID* major;
    DeviceFault fault;
};

const FaultCase kFaultCases[] = {
    {"camera lost", L"default", &CLSID_VideoInputDeviceCategory, &MEDIATYPE_Video, DeviceFault::Lost},
    {"microphone streaming error", L"default", &CLSID_AudioInputDeviceCategory, &MEDIATYPE_Audio,
     DeviceFault::StreamError},
    {"camera with two output pins lost", L"camera-preview-capture", &CLSID_VideoInputDeviceCategory, &MEDIATYPE_Video,
     DeviceFault::Lost},
};

long EventCodeOf(DeviceFault fault) { return fault == DeviceFault::Lost ? EC_DEVICE_LOST : EC_ERRORABORT; }

// The fault's one event, with the parameters Windows gives it.
void ExpectFaultEvent(const std::vector<GraphEvent>& events, DeviceFault fault, IBaseFilter* device) {
    const auto reported = EventsOf(events, EventCodeOf(fault));
    ASSERT_EQ(reported.size(), 1u) << "the fault is reported once per device";
    if (fault == DeviceFault::Lost) {
        auto unknown = Query<IUnknown>(device, IID_IUnknown);
        EXPECT_EQ(reported[0].param1, reinterpret_cast<LONG_PTR>(unknown.Get())) << "the device filter's IUnknown";
        EXPECT_EQ(reported[0].param2, 0) << "0: removed";
    } else {
        EXPECT_EQ(reported[0].param1, kDeviceFaultError);
    }
}

TEST(Faults, AStreamingDeviceStopsReportsOnceAndDeliversAgainFromItsNextStart) {
    ComScope com;
    for (const auto& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RegisterSet(c.set));
        const auto listed = DevicesIn(*c.category);
        ASSERT_FALSE(listed.empty());
        const std::wstring instance = InstanceFromDisplayName(listed[0].display_name);
        FaultCleared cleared(instance);
        DeviceGraph g;
        ASSERT_TRUE(g.Build(*c.category, *c.major));

        ASSERT_EQ(g.graph.control->Run(), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return g.Delivered() > 0; }, 5000)) << "nothing delivered";

        ASSERT_EQ(WriteDeviceFault(instance, c.fault), S_OK);
        EXPECT_EQ(ReadDeviceFault(instance), c.fault);
        ExpectFaultEvent(EventsWithin(g.graph.builder.Get(), 600), c.fault, g.device.Get());
        const size_t atFault = g.Delivered();
        PumpFor(400);
        EXPECT_EQ(g.Delivered(), atFault) << "delivered while faulty";

        // Back: a lost device says it is available again; this run stays silent.
        ASSERT_EQ(WriteDeviceFault(instance, DeviceFault::None), S_OK);
        const auto back = EventsWithin(g.graph.builder.Get(), 500);
        if (c.fault == DeviceFault::Lost) {
            const auto again = EventsOf(back, EC_DEVICE_LOST);
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(again[0].param2, 1) << "1: available again";
        } else {
            EXPECT_TRUE(EventsOf(back, EC_ERRORABORT).empty());
        }
        EXPECT_EQ(g.Delivered(), atFault);

        ASSERT_EQ(g.graph.control->Stop(), S_OK);
        g.ClearSinks();
        ASSERT_EQ(g.graph.control->Run(), S_OK);
        const auto restarted = EventsWithin(g.graph.builder.Get(), 500);
        EXPECT_TRUE(EventsOf(restarted, EventCodeOf(c.fault)).empty());
        EXPECT_TRUE(PumpUntil([&] { return g.Delivered() > 0; }, 5000))
            << "nothing delivered after the device came back";
        g.graph.control->Stop();
    }
}

TEST(Faults, ADeviceFaultyWhenStartedReportsAtOnceAndDeliversNothing) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring instance = InstanceFromDisplayName(DevicesIn(CLSID_VideoInputDeviceCategory)[0].display_name);
    FaultCleared cleared(instance);
    DeviceGraph g;
    ASSERT_TRUE(g.Build(CLSID_VideoInputDeviceCategory, MEDIATYPE_Video));
    ASSERT_EQ(WriteDeviceFault(instance, DeviceFault::Lost), S_OK);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_EQ(g.graph.control->Run(), S_OK);
        ExpectFaultEvent(EventsWithin(g.graph.builder.Get(), 500), DeviceFault::Lost, g.device.Get());
        EXPECT_EQ(g.Delivered(), 0u);
        ASSERT_EQ(g.graph.control->Stop(), S_OK);
    }
}

// A microphone that drops out says nothing to its graph; back, it goes on in the same run with
// what it captures from then on: its time stamps jump over the drop-out.
TEST(Faults, AMicrophoneThatDropsOutGoesOnWithATimeStampGap) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const std::wstring instance = InstanceFromDisplayName(DevicesIn(CLSID_AudioInputDeviceCategory)[0].display_name);
    FaultCleared cleared(instance);
    DeviceGraph g;
    ASSERT_TRUE(g.Build(CLSID_AudioInputDeviceCategory, MEDIATYPE_Audio));
    ASSERT_EQ(g.graph.control->Run(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return g.Delivered() > 0; }, 5000)) << "nothing delivered";
    ASSERT_EQ(WriteDeviceFault(instance, DeviceFault::DropOut), S_OK);
    const auto during = EventsWithin(g.graph.builder.Get(), 1500);
    ASSERT_EQ(WriteDeviceFault(instance, DeviceFault::None), S_OK);
    const size_t atEnd = g.Delivered();
    ASSERT_TRUE(PumpUntil([&] { return g.Delivered() >= atEnd + 2; }, 5000)) << "nothing delivered after it";
    g.graph.control->Stop();
    EXPECT_TRUE(EventsOf(during, EC_ERRORABORT).empty());
    EXPECT_TRUE(EventsOf(during, EC_DEVICE_LOST).empty());
    // Exactly one place where a buffer starts later than the one before it ended, by about
    // the drop-out's length.
    const auto samples = g.sinks[0]->Samples();
    int jumps = 0;
    for (size_t n = 1; n < samples.size(); ++n) {
        const REFERENCE_TIME gap = samples[n].start - samples[n - 1].stop;
        if (gap == 0) continue;
        ++jumps;
        EXPECT_GE(gap, 5'000'000) << "buffer " << n;
    }
    EXPECT_EQ(jumps, 1);
}

// Runs the tool beside the test program and answers its exit code (-1: did not run).
int RunDevicesTool(const std::wstring& arguments) {
    const std::wstring dll = DllPathBesideModule();
    const std::wstring tool = dll.substr(0, dll.size() - wcslen(kDllName)) + L"tolvi-devices.exe";
    std::wstring commandLine = L"\"" + tool + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return -1;
    const std::unique_ptr<void, decltype(&CloseHandle)> processHandle(process.hProcess, &CloseHandle);
    const std::unique_ptr<void, decltype(&CloseHandle)> threadHandle(process.hThread, &CloseHandle);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

TEST(Faults, TheToolSetsTheSwitchByFriendlyOrInstanceName) {
    ComScope com;
    struct Case {
        const wchar_t* set;
        const wchar_t* arguments;
        int exit_code;
        DeviceFault expected;  // of the set's first device afterwards
    };
    const Case cases[] = {
        {L"default", L"fault \"Tolvi Virtual Camera\" lost", 0, DeviceFault::Lost},
        {L"default", L"fault \"Tolvi Device 00\" error", 0, DeviceFault::StreamError},
        {L"default", L"fault \"Tolvi Device 00\" none", 0, DeviceFault::None},
        {L"default", L"fault \"Tolvi Virtual Camera\" broken", 2, DeviceFault::None},
        {L"default", L"fault \"No Such Camera\" lost", 1, DeviceFault::None},
        {L"cameras-same-name", L"fault \"Tolvi Twin Camera\" lost", 1, DeviceFault::None},
    };
    const std::wstring first = InstanceName(0);
    FaultCleared cleared(first);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        if (RegisteredSetName() != c.set) {
            ASSERT_TRUE(RegisterSet(c.set));
        }
        EXPECT_EQ(RunDevicesTool(c.arguments), c.exit_code);
        EXPECT_EQ(ReadDeviceFault(first), c.expected);
    }
}

}  // namespace
