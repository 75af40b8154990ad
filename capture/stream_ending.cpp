#include "stream_ending.h"

#include <evcode.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

namespace capture {

using Microsoft::WRL::ComPtr;

namespace {

constexpr REFERENCE_TIME kNoStart = MAXLONGLONG;
// How long the file's completion is waited for once every stream has reached the multiplexer.
constexpr std::chrono::milliseconds kCompletionGrace{250};  // cancels a start asked before: the stream flows on

// A cookie of its own for each ending, in a WORD as ControlStream takes it, never 0 (no event).
DWORD NextCookie() {
    static std::atomic<unsigned> count{0};
    return 0x5E00u + (count++ % 0x1000u);
}

template <class T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

GUID MajorTypeOf(IPin* pin) {
    AM_MEDIA_TYPE mt{};
    if (FAILED(pin->ConnectionMediaType(&mt))) return GUID_NULL;
    const GUID major = mt.majortype;
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    return major;
}

bool IsConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

std::wstring NameOf(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
}

// The filter's connected pins of that direction (and, when given, that category).
std::vector<ComPtr<IPin>> ConnectedPins(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* category = nullptr) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(&enumerator)) || !enumerator) return pins;
    ComPtr<IPin> pin;
    while (enumerator->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION dir{};
        if (FAILED(pin->QueryDirection(&dir)) || dir != direction || !IsConnected(pin.Get())) continue;
        if (category) {
            auto properties = Query<IKsPropertySet>(pin.Get(), IID_IKsPropertySet);
            GUID pinCategory = GUID_NULL;
            DWORD returned = 0;
            if (!properties ||
                FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &pinCategory,
                                       sizeof(pinCategory), &returned)) ||
                pinCategory != *category)
                continue;
        }
        pins.push_back(pin);
    }
    return pins;
}

bool IsErrorEvent(long code, LONG_PTR param2) {
    switch (code) {
        case EC_ERRORABORT:
        case EC_ERRORABORTEX:
        case EC_STREAM_ERROR_STOPPED:
        case EC_USERABORT:
            return true;
        case EC_DEVICE_LOST:
            return param2 == 0;  // 1: the device is back
        default:
            return false;
    }
}

bool SamePin(LONG_PTR param, IPin* pin) {
    if (reinterpret_cast<IPin*>(param) == pin) return true;
    // The sender as another interface of the pin: its IPin (not its IUnknown, which a pin may
    // share with its filter).
    auto* sender = reinterpret_cast<IUnknown*>(param);
    return sender && Query<IPin>(sender, IID_IPin).Get() == pin;
}

// Serves the messages other threads sent to this one, and nothing else.
void ServeSentMessages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// One stream into the multiplexer, while the ending waits.
struct Input {
    ComPtr<IPin> Pin;
    EndedStream Stream;
};

}  // namespace

std::size_t RecordingEnding::StreamsNotEnded() const {
    return static_cast<std::size_t>(
        std::count_if(Streams.begin(), Streams.end(), [](const EndedStream& stream) { return !stream.Ended; }));
}

RecordingEnding EndRecording(IFilterGraph* graph, ICaptureGraphBuilder2* builder, IBaseFilter* multiplexer,
                             std::span<IBaseFilter* const> sources, const EndingOptions& options) {
    RecordingEnding ending;
    auto control = Query<IMediaControl>(graph, IID_IMediaControl);
    if (!control) {
        ending.StopResult = E_NOINTERFACE;
        return ending;
    }
    const auto stopGraph = [&] {
        std::uint64_t before = 0, after = 0;
        for (const auto& counter : options.LossCounters) before += counter();
        ending.StopResult = control->Stop();
        for (const auto& counter : options.LossCounters) after += counter();
        ending.LostAtStop = after > before ? after - before : 0;
    };
    OAFilterState state = State_Stopped;
    control->GetState(0, &state);
    auto events = Query<IMediaEventEx>(graph, IID_IMediaEventEx);
    std::vector<Input> inputs;
    for (auto& pin : ConnectedPins(multiplexer, PINDIR_INPUT))
        inputs.push_back({pin, {NameOf(pin.Get()), MajorTypeOf(pin.Get()), false}});
    for (const auto& input : inputs) ending.Streams.push_back(input.Stream);
    if (state != State_Running || !events || inputs.empty()) {
        stopGraph();
        return ending;
    }

    // 1. One stop time for every stream: now, on the graph's clock.
    ComPtr<IReferenceClock> clock;
    if (auto mediaFilter = Query<IMediaFilter>(graph, IID_IMediaFilter)) mediaFilter->GetSyncSource(&clock);
    REFERENCE_TIME now = 0;
    const bool timed = clock && SUCCEEDED(clock->GetTime(&now));
    if (auto seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking)) seeking->GetCurrentPosition(&ending.StopTime);
    REFERENCE_TIME stop = now;
    const REFERENCE_TIME multiplexerStop =
        timed && options.MultiplexerStopTime ? options.MultiplexerStopTime(stop) : stop;
    const DWORD cookie = NextCookie();
    bool firstSource = true;
    for (IBaseFilter* source : sources) {
        for (auto& pin : ConnectedPins(source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE)) {
            HRESULT hr = E_NOTIMPL;
            REFERENCE_TIME start = kNoStart;
            const GUID major = MajorTypeOf(pin.Get());
            if (builder && timed)
                hr = builder->ControlStream(&PIN_CATEGORY_CAPTURE, &major, source, &start, &stop, 0,
                                            static_cast<WORD>(cookie));
            if (firstSource) ending.ControlStreamResult = hr;
            firstSource = false;
            if (FAILED(hr)) {
                // As the builder does it: the capture pin sends one sample past its stop, so that
                // the multiplexer, which sees only time stamps, knows its stream has come to its end.
                if (auto streamControl = Query<IAMStreamControl>(pin.Get(), IID_IAMStreamControl))
                    streamControl->StopAt(timed ? &stop : nullptr, TRUE, 0);
            }
        }
    }
    // The multiplexer's inputs say when their streams have reached the stop (the builder's
    // ControlStream tells them too, at the sources' stop time; this, told last, is the one kept).
    for (auto& input : inputs) {
        if (!timed) continue;  // without a clock only the graph's EC_COMPLETE can tell
        if (auto streamControl = Query<IAMStreamControl>(input.Pin.Get(), IID_IAMStreamControl))
            streamControl->StopAt(&multiplexerStop, FALSE, cookie);
    }

    // 2. The graph's events, until every stream is in, or the bound.
    HANDLE ready = nullptr;
    events->GetEventHandle(reinterpret_cast<OAEVENT*>(&ready));
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + options.Bound;
    bool fault = false;
    const auto allEnded = [&] {
        return std::all_of(inputs.begin(), inputs.end(), [](const Input& input) { return input.Stream.Ended; });
    };
    // Once every stream is in, the file's completion (EC_COMPLETE) is waited for a little longer:
    // sources that end their streams have it follow at once; with those that do not, it never
    // comes, and the stop completes the file as well.
    std::optional<std::chrono::steady_clock::time_point> allIn;
    const auto done = [&] {
        if (fault || ending.FileComplete) return true;
        if (!allEnded()) return false;
        if (!allIn) allIn = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - *allIn >= kCompletionGrace;
    };
    while (!done()) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (!fault && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            bool ours = false;
            if (code == EC_STREAM_CONTROL_STOPPED && static_cast<DWORD>(param2) == cookie) {
                ours = true;  // a source's own notice (where the builder gave it the cookie) too
                for (auto& input : inputs)
                    if (SamePin(param1, input.Pin.Get())) input.Stream.Ended = true;
            } else if (code == EC_COMPLETE) {
                ours = true;
                ending.FileComplete = true;
                for (auto& input : inputs) input.Stream.Ended = true;
            } else if (IsErrorEvent(code, param2)) {
                fault = true;
            }
            if (!ours) ending.Events.push_back({code, param1, param2});
            events->FreeEventParams(code, param1, param2);
        }
        if (done()) break;
        const auto until = allIn ? std::min(deadline, *allIn + kCompletionGrace) : deadline;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Without the graph's event handle, the queue is looked at every 10 ms.
        const DWORD handles = ready ? 1 : 0;
        const auto wait = ready ? left.count() : std::min<long long>(left.count(), 10);
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(handles, ready ? &ready : nullptr, static_cast<DWORD>(wait), QS_SENDMESSAGE, 0);
        if (woke == WAIT_OBJECT_0 + handles) ServeSentMessages();
    }
    ending.Waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    for (std::size_t i = 0; i < inputs.size(); ++i) ending.Streams[i] = inputs[i].Stream;
    ending.Result = fault        ? RecordingEnding::Outcome::Fault
                    : allEnded() ? RecordingEnding::Outcome::EndedCleanly
                                 : RecordingEnding::Outcome::TimedOut;

    // 3. The graph stops whatever came of the wait: the multiplexer writes what it holds.
    stopGraph();
    return ending;
}

std::wstring DescribeEnding(const RecordingEnding& ending) {
    wchar_t text[256];
    const double at = double(ending.StopTime) / 1e7;
    switch (ending.Result) {
        case RecordingEnding::Outcome::EndedCleanly:
            swprintf(text, std::size(text), L"ended cleanly at %.3f s (%lld ms)", at,
                     static_cast<long long>(ending.Waited.count()));
            break;
        case RecordingEnding::Outcome::TimedOut:
            swprintf(text, std::size(text),
                     L"timed out after %lld ms at %.3f s: %zu of %zu streams had not reached the multiplexer",
                     static_cast<long long>(ending.Waited.count()), at, ending.StreamsNotEnded(),
                     ending.Streams.size());
            break;
        case RecordingEnding::Outcome::Fault:
            swprintf(text, std::size(text), L"ended by a fault after %lld ms at %.3f s",
                     static_cast<long long>(ending.Waited.count()), at);
            break;
        case RecordingEnding::Outcome::NotRunning:
            swprintf(text, std::size(text), L"stopped (the graph was not running)");
            break;
    }
    std::wstring result = text;
    if (ending.LostAtStop > 0) result += L", " + std::to_wstring(ending.LostAtStop) + L" thrown away at the stop";
    return result;
}

}  // namespace capture
