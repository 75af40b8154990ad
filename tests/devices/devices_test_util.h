// What the device suites share: a filter graph with its control, the camera/microphone of a
// set and the graph's events (the device sets and the message pump come from tests/support).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com_helpers.h"
#include "device_set.h"
#include "message_pump.h"

namespace tolvi::test {

struct Graph {
    ComPtr<IGraphBuilder> builder = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ComPtr<IMediaControl> control = Query<IMediaControl>(builder.Get(), IID_IMediaControl);
    ComPtr<ICaptureGraphBuilder2> capture =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);

    Graph() {
        if (capture && builder) capture->SetFiltergraph(builder.Get());
    }
    ~Graph() {
        if (control) control->Stop();
    }
};

// The index-th device of a category in the registered set, bound.
inline ComPtr<IBaseFilter> BindNth(REFCLSID category, size_t index) {
    const auto devices = DevicesIn(category);
    ComPtr<IBaseFilter> filter;
    if (index < devices.size()) Bind(devices[index], filter);
    return filter;
}

struct GraphEvent {
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
};

// The events the graph hands out within ms, in order (their parameters freed; the ones
// that carry an interface give it unreferenced, so the pointer may be compared).
inline std::vector<GraphEvent> EventsWithin(IUnknown* graph, DWORD ms) {
    std::vector<GraphEvent> events;
    auto source = Query<IMediaEvent>(graph, IID_IMediaEvent);
    if (!source) return events;
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        GraphEvent e;
        if (source->GetEvent(&e.code, &e.param1, &e.param2, static_cast<long>(std::min<ULONGLONG>(end - now, 50))) ==
            S_OK) {
            source->FreeEventParams(e.code, e.param1, e.param2);
            events.push_back(e);
        }
    }
    return events;
}

inline std::vector<GraphEvent> EventsOf(const std::vector<GraphEvent>& events, long code) {
    std::vector<GraphEvent> picked;
    std::copy_if(events.begin(), events.end(), std::back_inserter(picked),
                 [code](const GraphEvent& e) { return e.code == code; });
    return picked;
}

}  // namespace tolvi::test
