// How fast the program shows the first camera's picture and what its preview costs, beside
// the floor: the least a program can do for the same picture, a graph this benchmark builds
// itself with the capture graph builder on the same virtual camera (RGB24 640 x 480, 30 frames
// a second), shown in a window of the same size, in the same run.
//
// Figures, per run and as medians:
// - program: process start to the first frame on the screen (the camera's frame number read
//   back from the screen), and the process's CPU time per second of preview;
// - floor: device open to the first frame on the screen, and CPU time per second of preview;
// - process start: the start of an empty process (this one, told to exit at once).
// Goals: start to first frame within 1.5 x floor + process start; CPU within 1.1 x floor.
//
// Usage: live_picture_bench.exe <path of Tolvi.exe> [runs] [seconds of preview]
// (bench/run_live_picture.sh sets up the display, the Wine prefix and the default devices).
#include <windows.h>
#include <dshow.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "screen.h"
#include "tolvi_devices/test_picture.h"

using Microsoft::WRL::ComPtr;

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double CpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Dispatches messages for seconds, waking at least every wakeMs when none come.
void Pump(double seconds, DWORD wakeMs = 5) {
    const double end = Now() + seconds;
    while (Now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wakeMs, QS_ALLINPUT);
    }
}

std::optional<std::uint32_t> FrameNumberIn(HWND window) {
    RECT area{};
    if (!window || !GetClientRect(window, &area)) return std::nullopt;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const tolvi::test::ScreenPixels shot = tolvi::test::CaptureScreen(area);
    if (shot.width <= 0 || shot.height <= 0) return std::nullopt;
    std::vector<BYTE> rgb;
    rgb.reserve(shot.pixels.size() * 3);
    for (std::uint32_t pixel : shot.pixels) {
        rgb.push_back(static_cast<BYTE>(pixel >> 16));
        rgb.push_back(static_cast<BYTE>(pixel >> 8));
        rgb.push_back(static_cast<BYTE>(pixel));
    }
    return tolvi::devices::ReadFrameNumber(rgb.data(), shot.width, shot.height, shot.width * 3);
}

// Polls until the picture in window (found again each time by find) shows a frame number;
// the time it was seen, or a negative number after timeout seconds.
template <class Find>
double WaitForFirstFrame(Find find, double timeout) {
    const double end = Now() + timeout;
    while (Now() < end) {
        if (FrameNumberIn(find())) return Now();
        Pump(0.005);
    }
    return -1;
}

// CPU seconds a process spends over a second of preview, measured over seconds. Messages are
// dispatched as they come, without polling, so that the floor, measured in this process, pays
// for nothing but its preview.
double CpuPerSecond(HANDLE process, double seconds) {
    const double cpu0 = CpuSeconds(process), t0 = Now();
    Pump(seconds, 250);
    return (CpuSeconds(process) - cpu0) / (Now() - t0);
}

struct Figures {
    double startToWindow = -1;  // seconds, the program's window shown (program only)
    double startToFrame = -1;   // seconds
    double cpuPerSecond = -1;   // seconds of CPU per second
};

// --- the program -----------------------------------------------------------------------

struct ClassSearch {
    const wchar_t* Name;
    HWND Found;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ClassSearch*>(param);
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    if (_wcsicmp(name, search->Name) == 0 && IsWindowVisible(window)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

HWND ChildOfClass(HWND parent, const wchar_t* className) {
    ClassSearch search{className, nullptr};
    EnumChildWindows(parent, MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND ProgramsWindow() {
    HWND main = FindWindowW(nullptr, L"Tolvi1.0");
    while (main && !IsWindowVisible(main)) main = FindWindowExW(nullptr, main, nullptr, L"Tolvi1.0");
    return main;
}

// The renderer's window in the program's window (Windows' class "VideoRenderer", Wine's
// "wine_quartz_window").
HWND ProgramsPicture() {
    HWND main = ProgramsWindow();
    if (!main) return nullptr;
    if (HWND renderer = ChildOfClass(main, L"wine_quartz_window")) return renderer;
    return ChildOfClass(main, L"VideoRenderer");
}

Figures MeasureProgram(const std::wstring& program, double previewSeconds) {
    Figures figures;
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    const double started = Now();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "cannot start the program (%lu)\n", GetLastError());
        return figures;
    }
    const double seen = WaitForFirstFrame(
        [&] {
            if (figures.startToWindow < 0 && ProgramsWindow()) figures.startToWindow = Now() - started;
            return ProgramsPicture();
        },
        60);
    if (seen >= 0) {
        figures.startToFrame = seen - started;
        figures.cpuPerSecond = CpuPerSecond(process.hProcess, previewSeconds);
    }
    // Closed as the user closes it; ended when it does not go.
    if (HWND main = ProgramsWindow()) PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return figures;
}

// --- the floor -------------------------------------------------------------------------

HWND MakeFloorWindow(int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"TolviBenchFloor";
    RegisterClassW(&wc);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowW(wc.lpszClassName, L"Floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
}

ComPtr<IBaseFilter> OpenFirstCamera() {
    ComPtr<ICreateDevEnum> devices;
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> camera;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(devices.GetAddressOf()))) ||
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK ||
        monikers->Next(1, &moniker, nullptr) != S_OK)
        return nullptr;
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(camera.GetAddressOf()));
    return camera;
}

Figures MeasureFloor(int width, int height, double previewSeconds) {
    Figures figures;
    const HWND window = MakeFloorWindow(width, height);
    Pump(0.3);
    {
        const double opened = Now();
        ComPtr<IGraphBuilder> graph;
        ComPtr<ICaptureGraphBuilder2> builder;
        ComPtr<IBaseFilter> renderer;
        ComPtr<IBaseFilter> camera = OpenFirstCamera();
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(graph.GetAddressOf()));
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         reinterpret_cast<void**>(builder.GetAddressOf()));
        CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(renderer.GetAddressOf()));
        if (!camera || !graph || !builder || !renderer) {
            std::fprintf(stderr, "the floor's graph cannot be made\n");
            DestroyWindow(window);
            return figures;
        }
        builder->SetFiltergraph(graph.Get());
        graph->AddFilter(renderer.Get(), L"Renderer");
        graph->AddFilter(camera.Get(), L"Camera");
        builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, camera.Get(), nullptr, renderer.Get());
        ComPtr<IVideoWindow> video;
        renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(video.GetAddressOf()));
        video->put_Owner(reinterpret_cast<OAHWND>(window));
        video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        video->SetWindowPosition(0, 0, width, height);
        video->put_Visible(OATRUE);
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()));
        control->Run();
        const double seen = WaitForFirstFrame([window] { return window; }, 30);
        if (seen >= 0) {
            figures.startToFrame = seen - opened;
            figures.cpuPerSecond = CpuPerSecond(GetCurrentProcess(), previewSeconds);
        }
        control->Stop();
        video->put_Visible(OAFALSE);
        video->put_Owner(0);
    }
    DestroyWindow(window);
    Pump(0.2);
    return figures;
}

// The start of an empty process: this program started again and told to leave at once.
double MeasureProcessStart() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --exit";
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    const double started = Now();
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    const double took = Now() - started;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return took;
}

double Median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--exit") return 0;
    if (argc < 2) {
        std::fprintf(stderr, "usage: live_picture_bench <Tolvi.exe> [runs] [seconds of preview]\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const int runs = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 5;
    const double previewSeconds = argc >= 4 ? std::max(1.0, _wtof(argv[3])) : 5.0;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetProcessDPIAware();

    // The floor's window is the size of the program's picture (640 x 500 client area less
    // the status line: 640 x 480 within a few rows).
    constexpr int kWidth = 640, kHeight = 480;
    std::vector<double> programWindow, programStart, programCpu, floorOpen, floorCpu, processStart;
    std::printf(
        "times in seconds from the process's start (program) or the device's opening (floor); CPU in seconds per "
        "second\n");
    std::printf("%-4s %12s %12s %12s %12s %12s %12s\n", "run", "process", "prog window", "prog frame", "floor frame",
                "prog CPU", "floor CPU");
    for (int run = 1; run <= runs; ++run) {
        const double start = MeasureProcessStart();
        const Figures floor = MeasureFloor(kWidth, kHeight, previewSeconds);
        const Figures tolvi = MeasureProgram(program, previewSeconds);
        processStart.push_back(start);
        floorOpen.push_back(floor.startToFrame);
        floorCpu.push_back(floor.cpuPerSecond);
        programWindow.push_back(tolvi.startToWindow);
        programStart.push_back(tolvi.startToFrame);
        programCpu.push_back(tolvi.cpuPerSecond);
        std::printf("%-4d %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f\n", run, start, tolvi.startToWindow,
                    tolvi.startToFrame, floor.startToFrame, tolvi.cpuPerSecond, floor.cpuPerSecond);
        std::fflush(stdout);
    }

    const double process = Median(processStart), start = Median(programStart), open = Median(floorOpen);
    const double cpu = Median(programCpu), cpuFloor = Median(floorCpu);
    const double startGoal = 1.5 * open + process;
    std::printf("\nmedians over %d runs, %.0f s of preview each (RGB24 640x480, 30 frames a second)\n", runs,
                previewSeconds);
    std::printf("process start                              %8.3f s\n", process);
    std::printf("program: process start to its window shown %8.3f s\n", Median(programWindow));
    std::printf("program: process start to first frame      %8.3f s\n", start);
    std::printf("floor: device open to first frame          %8.3f s\n", open);
    std::printf("goal: 1.5 x floor + process start          %8.3f s   ratio %.2f (goal <= 1)\n", startGoal,
                start / startGoal);
    std::printf("program CPU per second of preview          %8.3f s\n", cpu);
    std::printf("floor CPU per second of preview            %8.3f s\n", cpuFloor);
    std::printf("program / floor CPU                        %8.2f     (goal <= 1.1)\n", cpu / cpuFloor);
    CoUninitialize();
    return 0;
}
