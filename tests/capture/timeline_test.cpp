// The start's timeline from a real preview with the virtual camera: with TOLVI_TIMELINE set
// (before the first mark: each module reads it once), the graph and the camera in this
// process append their moments to the file, one line each, in the order they happen, on the
// clock every process shares. A program of its own, so that no earlier test has read the
// variable first.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "capture/filter_graph.h"
#include "capture/source_filter.h"
#include "capture/sys_dev_enum.h"
#include "filterkit/timeline.h"
#include "capture/video_window.h"
#include "capture_test_util.h"

using namespace tolvi::test;
using namespace capture_test;

namespace {

// The moments in file, by name: the times each was marked, in the file's order.
std::map<std::string, std::vector<double>> MomentsIn(const std::wstring& file) {
    std::map<std::string, std::vector<double>> moments;
    FILE* in = _wfopen(file.c_str(), L"r");
    if (!in) return moments;
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
        char* space = std::strrchr(line, ' ');
        if (space) moments[std::string(line, space)].push_back(std::atof(space + 1));
    }
    std::fclose(in);
    return moments;
}

TEST(Timeline, APreviewMarksTheGraphsAndTheCamerasMomentsInTheirOrder) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"tolvi-timeline-test.txt";
    DeleteFileW(file.c_str());
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLVI_TIMELINE", file.c_str()));

    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    const double before = timeline::CounterSeconds();
    {
        const HWND window = CreateWindowExW(0, L"STATIC", L"Picture", WS_POPUP | WS_VISIBLE, 40, 40, 320, 240, nullptr,
                                            nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(window);
        capture::TFilterGraph graph;
        capture::TVideoWindow video{L"VideoWindow", window};
        capture::TFilter camera{L"VideoSourceFilter"};
        video.SetFilterGraph(&graph);
        capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
        camera.BaseFilter.SetMoniker(devices.GetMoniker(0).Get());
        camera.SetFilterGraph(&graph);
        graph.SetActive(true);
        graph.CaptureGraphBuilder()->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, camera.QueryBaseFilter(), nullptr,
                                                  video.QueryBaseFilter());
        graph.Run();
        // Until the camera has marked its first picture taken by the renderer, or 20 s.
        const ULONGLONG limit = GetTickCount64() + 20000;
        while (!MomentsIn(file).count("first sample taken") && GetTickCount64() < limit) PumpFor(20);
        graph.Stop();
        graph.SetActive(false);
        DestroyWindow(window);
    }
    const double after = timeline::CounterSeconds();

    auto moments = MomentsIn(file);
    ASSERT_TRUE(moments.count("first sample taken")) << "the camera did not mark its first picture taken";
    const char* order[] = {"graph built", "Run called", "Run returned", "first sample delivered", "first sample taken"};
    double previous = before;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        ASSERT_EQ(moments[name].size(), 1u) << "marked once for the one run";
        EXPECT_GE(moments[name][0], previous) << "out of order, or not on this process's clock";
        previous = moments[name][0];
    }
    EXPECT_LE(previous, after);
    DeleteFileW(file.c_str());
}

}  // namespace
