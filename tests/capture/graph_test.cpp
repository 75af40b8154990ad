// The graph component in real graphs with the virtual camera: its components' filters under
// their names, the running object table entry, the preview shown inside a window of ours
// (moving, following the window's size, passing clicks on), teardown that gives the window
// back, clearing, graph events, and the AVI file output.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/file_output.h"
#include "capture/filter_graph.h"
#include "capture/pin_list.h"
#include "capture/running_object_table.h"
#include "capture/source_filter.h"
#include "capture/sys_dev_enum.h"
#include "capture/video_window.h"
#include "capture_test_util.h"
#include "filterkit/com_object.h"
#include "filterkit/filter.h"
#include "filterkit/registry.h"
#include "message_pump.h"
#include "screen.h"
#include "unix_tool.h"

using namespace tolvi::test;
using namespace capture_test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The picture control: a top-level window that records the mouse presses it receives.
class PictureWindow {
public:
    PictureWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"TolviCapturePictureTest";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Picture", WS_POPUP | WS_VISIBLE, 40, 40, kWidth,
                                kHeight, nullptr, nullptr, wc.hInstance, this);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~PictureWindow() { DestroyWindow(hwnd_); }
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    RECT ScreenRect() const {
        RECT r{};
        GetClientRect(hwnd_, &r);
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    std::vector<UINT> presses;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<PictureWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)) self->presses.push_back(message);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND hwnd_;
};

// Another program's window on the screen: a top-level window of a thread of its own, which
// the activation could pass to. Notes whether it was ever activated.
class ForeignWindow {
public:
    ForeignWindow() {
        thread_ = std::thread([this] { Run(); });
        while (!hwnd_.load()) Sleep(1);
    }
    ~ForeignWindow() {
        PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
        thread_.join();
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool WasActivated() const { return activated_.load(); }

private:
    void Run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TolviCaptureForeignTest";
        RegisterClassW(&wc);
        const HWND hwnd =
            CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Beneath", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 80,
                            80, kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        hwnd_ = hwnd;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ForeignWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) self->activated_ = true;
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    std::atomic<HWND> hwnd_{nullptr};
    std::atomic<bool> activated_{false};
    std::thread thread_;
};

// The components as a program's window holds them: the video window attached first, then
// the camera.
struct CameraGraph {
    PictureWindow window;
    capture::TFilterGraph graph;
    capture::TVideoWindow video{L"VideoWindow", window.hwnd()};
    capture::TFilter camera{L"VideoSourceFilter"};

    CameraGraph() {
        video.SetFilterGraph(&graph);
        capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
        camera.BaseFilter.SetMoniker(devices.GetMoniker(0).Get());
        camera.SetFilterGraph(&graph);
    }
    HRESULT RenderPreview() {
        return graph.CaptureGraphBuilder()->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, camera.QueryBaseFilter(),
                                                         nullptr, video.QueryBaseFilter());
    }
    HWND RendererWindow() const { return GetWindow(window.hwnd(), GW_CHILD); }
};

std::vector<std::wstring> FilterNames(IGraphBuilder* graph) {
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(&filters);
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph) info.pGraph->Release();
        names.push_back(info.achName);
    }
    return names;
}

// Names of the running object table's entries that contain text.
std::vector<std::wstring> RunningObjects(const std::wstring& text) {
    std::vector<std::wstring> found;
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IBindCtx> context;
    if (FAILED(GetRunningObjectTable(0, &table)) || FAILED(table->EnumRunning(&monikers)) ||
        FAILED(CreateBindCtx(0, &context)))
        return found;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(context.Get(), nullptr, &name)) && name) {
            if (std::wstring(name).find(text) != std::wstring::npos) found.push_back(name);
            CoTaskMemFree(name);
        }
    }
    return found;
}

std::wstring Hex(unsigned value) {
    std::wostringstream text;
    text << std::hex << value;
    return text.str();
}

TEST(FilterGraph, ActiveGraphHoldsTheComponentsFiltersUnderTheirNamesAndIsInTheRunningObjectTable) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    CameraGraph g;
    EXPECT_FALSE(g.graph.Active());
    EXPECT_EQ(ErrorOf([&] { g.graph.CaptureGraphBuilder(); }), "Interface not supported");
    EXPECT_EQ(ErrorOf([&] { g.graph.MediaSeeking(); }), "Interface not supported");
    EXPECT_NO_THROW(g.graph.Stop());
    EXPECT_NO_THROW(g.graph.ClearGraph());
    EXPECT_NO_THROW(g.graph.Run());

    const std::wstring pid = L" pid " + Hex(GetCurrentProcessId());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g.graph.SetActive(true);
        ASSERT_TRUE(g.graph.Active());
        IGraphBuilder* graph = g.graph.GraphBuilder();
        ComPtr<IBaseFilter> renderer, camera;
        ASSERT_EQ(graph->FindFilterByName(L"VideoWindow", &renderer), S_OK);
        ASSERT_EQ(graph->FindFilterByName(L"VideoSourceFilter", &camera), S_OK);
        EXPECT_EQ(renderer.Get(), g.video.QueryBaseFilter());
        EXPECT_EQ(camera.Get(), g.camera.QueryBaseFilter());
        CLSID clsid{};
        renderer->GetClassID(&clsid);
        EXPECT_EQ(clsid, CLSID_VideoRenderer);
        EXPECT_EQ(FilterNames(graph).size(), 2u);
        ASSERT_TRUE(g.graph.MediaSeeking());
        ComPtr<IGraphBuilder> builders_graph;
        ASSERT_EQ(g.graph.CaptureGraphBuilder()->GetFiltergraph(&builders_graph), S_OK);
        EXPECT_EQ(builders_graph.Get(), graph);

        // Entered once the messages are handled, and once only.
        const std::wstring expected = L"!" + capture::FilterGraphEntryName(graph);
        const auto entered = [&] {
            const auto entries = RunningObjects(L"FilterGraph ");
            return std::count(entries.begin(), entries.end(), expected);
        };
        EXPECT_TRUE(tolvi::test::PumpUntil([&] { return entered() > 0; }, 10000));
        tolvi::test::PumpFor(0);
        EXPECT_EQ(entered(), 1);
        EXPECT_NE(expected.find(pid), std::wstring::npos);

        g.graph.SetActive(false);
        EXPECT_FALSE(g.graph.Active());
        EXPECT_TRUE(RunningObjects(pid).empty());
        EXPECT_FALSE(g.video.HasFilterInstance());
        EXPECT_FALSE(g.camera.HasFilterInstance());
    }
    // A graph released before its entry was made leaves none behind (the request still queued).
    g.graph.SetActive(true);
    g.graph.SetActive(false);
    tolvi::test::PumpFor(0);
    EXPECT_TRUE(RunningObjects(pid).empty());

    // Components stay attached in attach order; a detached one is not in the next graph.
    ASSERT_EQ(g.graph.Components().size(), 2u);
    EXPECT_EQ(g.graph.Components()[0]->Name(), L"VideoWindow");
    EXPECT_EQ(g.graph.Components()[1]->Name(), L"VideoSourceFilter");
    g.camera.SetFilterGraph(nullptr);
    g.graph.SetActive(true);
    EXPECT_EQ(FilterNames(g.graph.GraphBuilder()), std::vector<std::wstring>{L"VideoWindow"});
    // Attached to an active graph, a component's filter joins it at once.
    g.camera.SetFilterGraph(&g.graph);
    EXPECT_TRUE(g.camera.HasFilterInstance());
    EXPECT_EQ(FilterNames(g.graph.GraphBuilder()).size(), 2u);
}

TEST(FilterGraph, PreviewShowsTheMovingPictureInTheOwnerFollowsItsSizeAndPassesClicksOn) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    CameraGraph g;
    g.graph.SetActive(true);
    EXPECT_EQ(g.RenderPreview(), VFW_S_NOPREVIEWPIN);  // the capture pin through a Smart Tee
    g.graph.Run();
    PumpFor(1500);

    const HWND renderer_window = g.RendererWindow();
    ASSERT_TRUE(renderer_window) << "the picture is not a child of its owner";
    EXPECT_TRUE(GetWindowLongW(renderer_window, GWL_STYLE) & WS_CHILD);
    RECT inner{};
    GetClientRect(renderer_window, &inner);
    EXPECT_EQ(inner.right, kWidth);
    EXPECT_EQ(inner.bottom, kHeight);

    const auto first = CaptureScreen(g.window.ScreenRect());
    PumpFor(400);
    const auto second = CaptureScreen(g.window.ScreenRect());
    EXPECT_GT(NonBlackShare(first), 0.6) << "the picture is (mostly) black";
    EXPECT_GT(ChangedShare(first, second), 0.005) << "the picture does not move";

    // The owner grows: the picture follows once told.
    SetWindowPos(g.window.hwnd(), nullptr, 0, 0, kWidth * 2, kHeight * 2, SWP_NOMOVE | SWP_NOZORDER);
    g.video.UpdatePosition();
    PumpFor(700);
    GetClientRect(renderer_window, &inner);
    EXPECT_EQ(inner.right, kWidth * 2);
    EXPECT_EQ(inner.bottom, kHeight * 2);
    const auto grown = CaptureScreen(g.window.ScreenRect());
    EXPECT_GT(NonBlackShare(grown), 0.6) << "the grown picture is (mostly) black";

    // Kept to its aspect in an owner wider than the picture: as high as the owner, as wide as
    // the camera's 4:3 makes it, centred.
    g.video.KeepPictureAspect(true);
    SetWindowPos(g.window.hwnd(), nullptr, 0, 0, kWidth * 3, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    g.video.UpdatePosition();
    const RECT centred{(kWidth * 3 - kHeight * 4 / 3) / 2, 0, (kWidth * 3 + kHeight * 4 / 3) / 2, kHeight};
    RECT placed{};
    EXPECT_TRUE(tolvi::test::PumpUntil(
        [&] {
            GetWindowRect(renderer_window, &placed);
            MapWindowPoints(nullptr, g.window.hwnd(), reinterpret_cast<POINT*>(&placed), 2);
            return EqualRect(&placed, &centred) != FALSE;
        },
        5000))
        << "the picture stands at " << placed.left << "," << placed.top << " to " << placed.right << ","
        << placed.bottom;
    g.video.KeepPictureAspect(false);

    // Presses on the picture reach the owner.
    SendMessageW(renderer_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(renderer_window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    PumpFor(200);
    EXPECT_EQ(g.window.presses, (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN}));

    // Teardown: the window is given back, and the owner, in front before, stays in front:
    // the activation never passes to another program's window on the way.
    const ForeignWindow beneath;
    SetForegroundWindow(g.window.hwnd());
    PumpFor(100);
    ASSERT_EQ(GetForegroundWindow(), g.window.hwnd());
    g.graph.Stop();
    g.graph.SetActive(false);
    PumpFor(200);
    EXPECT_FALSE(g.RendererWindow()) << "the renderer's window is still inside the owner";
    EXPECT_FALSE(beneath.WasActivated()) << "another program's window was activated while the renderer was released";
    EXPECT_EQ(GetForegroundWindow(), g.window.hwnd());
}

TEST(FilterGraph, ClearTakesOutWhatWasBuiltAndKeepsTheComponentsForTheNextBuild) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    CameraGraph g;
    g.graph.SetActive(true);
    ASSERT_TRUE(SUCCEEDED(g.RenderPreview()));
    g.graph.Run();
    PumpFor(300);
    EXPECT_GT(FilterNames(g.graph.GraphBuilder()).size(), 2u) << "no Smart Tee was added";

    g.graph.ClearGraph();
    auto names = FilterNames(g.graph.GraphBuilder());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"VideoSourceFilter", L"VideoWindow"}));
    for (IBaseFilter* filter : {g.camera.QueryBaseFilter(), g.video.QueryBaseFilter()}) {
        capture::TPinList pins(filter);
        for (int i = 0; i < pins.Count(); ++i) {
            ComPtr<IPin> peer;
            EXPECT_EQ(pins.Items(i)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED) << Narrow(pins.Name(i));
        }
    }

    // Built again on the same filters, the graph runs and shows the picture.
    ASSERT_TRUE(SUCCEEDED(g.RenderPreview()));
    g.graph.Run();
    PumpFor(1000);
    EXPECT_GT(NonBlackShare(CaptureScreen(g.window.ScreenRect())), 0.6);
    LONGLONG position = 0;
    EXPECT_EQ(g.graph.MediaSeeking()->GetCurrentPosition(&position), S_OK);
    EXPECT_GT(position, 0);
}

TEST(FilterGraph, GraphEventsReachTheHandlerOnTheGraphsThread) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    CameraGraph g;
    std::vector<std::pair<long, LONG_PTR>> events;
    g.graph.OnGraphEvent = [&](long code, LONG_PTR param1, LONG_PTR) {
        events.emplace_back(code, param1);
        if (code == EC_ERRORABORT) g.graph.SetActive(false);  // a handler may release the graph
    };
    g.graph.SetActive(true);
    auto sink = Query<IMediaEventSink>(g.graph.GraphBuilder(), IID_IMediaEventSink);
    ASSERT_TRUE(sink);
    ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_EQ(sink->Notify(EC_ERRORABORT, E_OUTOFMEMORY, 0), S_OK);
    PumpFor(300);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], std::make_pair(static_cast<long>(EC_ERRORABORT), static_cast<LONG_PTR>(E_FAIL)));
    EXPECT_EQ(events.size(), 1u) << "events of a released graph were delivered";
    EXPECT_FALSE(g.graph.Active());
}

// A component whose filter's stop always fails (it stops all the same).
class StopFailsComponent final : public capture::TGraphComponent {
public:
    StopFailsComponent() : TGraphComponent(L"StopFails") {}

private:
    class Filter final : public filterkit::Filter {
    public:
        Filter() : filterkit::Filter(CLSID_NULL) {}
        HRESULT STDMETHODCALLTYPE Stop() override {
            filterkit::Filter::Stop();
            return E_FAIL;
        }
    };
    ComPtr<IBaseFilter> CreateFilterInstance() override { return filterkit::MakeComObject<Filter>(); }
};

// Deactivating a graph whose stop fails raises and keeps it; StopAndRelease, for an end that
// cannot wait, releases it all the same and hands back the stop's failure.
TEST(FilterGraph, StopAndReleaseReleasesAGraphWhoseStopFails) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    CameraGraph g;
    StopFailsComponent failing;
    failing.SetFilterGraph(&g.graph);
    g.graph.SetActive(true);
    ASSERT_TRUE(SUCCEEDED(g.RenderPreview()));
    g.graph.Run();
    PumpFor(300);
    EXPECT_THROW(g.graph.SetActive(false), capture::Error);
    EXPECT_TRUE(g.graph.Active());
    g.graph.Run();
    PumpFor(300);
    EXPECT_FALSE(SUCCEEDED(g.graph.StopAndRelease()));
    EXPECT_FALSE(g.graph.Active());
    EXPECT_FALSE(failing.HasFilterInstance());
    EXPECT_EQ(g.graph.StopAndRelease(), S_OK) << "nothing to do when inactive";
    failing.SetFilterGraph(nullptr);
}

bool StandInsRegistered() {
    return filterkit::RegisteredServerPath(CLSID_AviDest).find(L"tolvi-standins") != std::wstring::npos;
}

TEST(FileOutput, TheCaptureStreamIsRecordedToAnAviFileBesideThePreview) {
    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    if (!StandInsRegistered()) GTEST_SKIP() << "the stand-in AVI multiplexer is not registered in this prefix";
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"default"));
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tolvi-capture-output.avi";
    DeleteFileW(path.c_str());
    {
        CameraGraph g;
        g.graph.SetActive(true);
        capture::FileOutput output;
        ASSERT_EQ(capture::SetOutputFileName(g.graph.CaptureGraphBuilder(), MEDIASUBTYPE_Avi, path.c_str(), output,
                                             capture::FileMode::Overwrite),
                  S_OK);
        ASSERT_TRUE(output.Multiplexer && output.Sink);
        LPOLESTR current = nullptr;
        ASSERT_EQ(output.Sink->GetCurFile(&current, nullptr), S_OK);
        EXPECT_EQ(current, path);
        CoTaskMemFree(current);
        auto sink2 = Query<IFileSinkFilter2>(output.Sink.Get(), IID_IFileSinkFilter2);
        DWORD mode = 0;
        ASSERT_TRUE(sink2);
        EXPECT_EQ(sink2->GetMode(&mode), S_OK);
        EXPECT_EQ(mode, static_cast<DWORD>(AM_FILE_OVERWRITE));

        ASSERT_TRUE(SUCCEEDED(g.RenderPreview()));
        const HRESULT hr = g.graph.CaptureGraphBuilder()->RenderStream(
            &PIN_CATEGORY_CAPTURE, nullptr, g.camera.QueryBaseFilter(), nullptr, output.Multiplexer.Get());
        ASSERT_TRUE(SUCCEEDED(hr)) << HrText(hr);
        g.graph.Run();
        PumpFor(3000);
        g.graph.SetActive(false);  // stops the graph before releasing it: the file is finished
    }
    const auto result = CheckAvi(path, {"--video", "640x480", "--fps", "30", "--pix-fmt", "bgr24", "--frame-numbers",
                                        "--first-frame", "0", "--min-frames", "60", "--no-audio"});
    ASSERT_TRUE(result.ran) << "the checker did not run";
    EXPECT_EQ(result.exit_code, 0) << result.output;
    if (result.exit_code == 0) DeleteFileW(path.c_str());
}

TEST(FileOutput, AnOutputNeitherTheBuilderNorWeCanMakeLeavesNothingBehind) {
    ComScope com;
    capture::TFilterGraph graph;
    graph.SetActive(true);
    capture::FileOutput output;
    EXPECT_TRUE(FAILED(capture::SetOutputFileName(graph.CaptureGraphBuilder(), GUID_NULL, L"x.avi", output)));
    EXPECT_FALSE(output.Multiplexer);
    EXPECT_FALSE(output.Sink);
    EXPECT_TRUE(FilterNames(graph.GraphBuilder()).empty());
    EXPECT_EQ(capture::SetOutputFileName(nullptr, MEDIASUBTYPE_Avi, L"x.avi", output), E_POINTER);
}

}  // namespace
