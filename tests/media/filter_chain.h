// A graph of its own for one of the program's filters between a scripted source and a sink:
// the filters added and connected in a row, run until the source has delivered its samples.
#pragma once

#include <gtest/gtest.h>

#include <dshow.h>

#include <vector>

#include "com_helpers.h"
#include "scripted_source.h"

namespace media_test {

struct FilterChain {
    tolvi::test::ComPtr<IGraphBuilder> graph = tolvi::test::Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    tolvi::test::ComPtr<IMediaControl> control = tolvi::test::Query<IMediaControl>(graph.Get(), IID_IMediaControl);

    ~FilterChain() {
        if (control) control->Stop();
    }
    // Adds the filters and connects each one's first output to the next one's first input
    // (an output left unconnected at the end where the last filter is not a sink).
    HRESULT Connect(const std::vector<IBaseFilter*>& filters) {
        if (!graph || !control) return E_FAIL;
        for (size_t n = 0; n < filters.size(); ++n) {
            const HRESULT hr = graph->AddFilter(filters[n], nullptr);
            if (FAILED(hr)) return hr;
        }
        for (size_t n = 0; n + 1 < filters.size(); ++n) {
            const HRESULT hr = graph->ConnectDirect(tolvi::test::FirstPin(filters[n], PINDIR_OUTPUT).Get(),
                                                    tolvi::test::FirstPin(filters[n + 1], PINDIR_INPUT).Get(), nullptr);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // Runs the graph until the source has delivered every sample (and leaves it running).
    void RunUntilDelivered(ScriptedSource& source) {
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        ASSERT_EQ(WaitForSingleObject(source.Done(), 20'000), WAIT_OBJECT_0) << "the source delivers its samples";
        EXPECT_EQ(source.DeliveryResult(), S_OK);
    }
    // Runs the graph until the source has delivered every sample, then stops it.
    void RunThrough(ScriptedSource& source) {
        RunUntilDelivered(source);
        control->Stop();
    }
};

}  // namespace media_test
