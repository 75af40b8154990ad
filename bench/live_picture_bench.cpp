// How fast the program shows the first camera's picture and what its preview costs, beside
// the floor: the least a program can do for the same picture, a graph built directly with the
// capture graph builder on the same virtual camera (RGB24 640 x 480, 30 frames a second),
// shown in a window the size of the program's picture, in a process of its own (this
// benchmark started again with --floor), in the same run: each started alone for its start's
// figures, then the two side by side (the screen must hold both windows), their CPU measured
// over the same seconds.
//
// Figures, per run and as medians (of the CPU, also the median of each run's ratio: the two
// measured over the same seconds make a pair, and the machine's drift from one run to the next
// cancels out of its ratio):
// - program: process start to the first frame on the screen (the camera's frame number read
//   back from the screen), the process's CPU time per second of preview, and its private
//   bytes and working set after that preview;
// - floor: the same, measured the same way from this process: its process's start to its
//   first frame on the screen (it opens the camera as soon as its window is shown), CPU time
//   per second of preview, private bytes and working set;
// - process start: the start of an empty process (this one, told to exit at once).
// A run that brings no frame within a minute is shown as failed and left out of the medians;
// the summary says how many runs succeeded of those asked.
//
// Usage: live_picture_bench.exe <path of Tolvi.exe> [runs] [seconds of preview]
// (bench/run_live_picture.sh sets up the display, the Wine prefix and the default devices).
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filterkit/timeline.h"
#include "floor_graph.h"
#include "message_pump.h"
#include "screen.h"
#include "tolvi_devices/test_picture.h"

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Seconds(const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The CPU seconds of each thread of a process, by thread id. Summed over threads rather than
// asked of the process: Wine gives another process's times as (nearly) zero, but reads each
// thread's from the system.
std::map<DWORD, double> ThreadCpuSeconds(DWORD processId) {
    std::map<DWORD, double> times;
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (taken == INVALID_HANDLE_VALUE) return times;
    const UniqueHandle snapshot(taken);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        const UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        if (thread && GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
            times[entry.th32ThreadID] = Seconds(kernel) + Seconds(user);
    }
    return times;
}

// Whether the colour bars under the code band are on the screen: the yellow or the cyan bar at
// its centre (the sweeping black bar covers one of them at a time). An all-black area reads as
// frame number 0, so a window not yet showing the picture would pass for its first frame.
bool BarsShown(const tolvi::test::ScreenPixels& shot) {
    const LONG band = tolvi::devices::CodeBandHeight(shot.height);
    const LONG y = band + (shot.height - band) / 2;
    auto matches = [&](int bar, int r, int g, int b) {
        const LONG x = (2 * bar + 1) * shot.width / 14;  // the centre of bar `bar` of 7
        const std::uint32_t pixel = shot.pixels[static_cast<size_t>(y) * shot.width + x];
        return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - r) < 48 &&
               std::abs(static_cast<int>((pixel >> 8) & 0xFF) - g) < 48 &&
               std::abs(static_cast<int>(pixel & 0xFF) - b) < 48;
    };
    return matches(1, 191, 191, 0) || matches(2, 0, 191, 191);
}

std::optional<std::uint32_t> FrameNumberIn(HWND window) {
    RECT area{};
    if (!window || !GetClientRect(window, &area)) return std::nullopt;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const tolvi::test::ScreenPixels shot = tolvi::test::CaptureScreen(area);
    if (shot.width <= 0 || shot.height <= 0 || !BarsShown(shot)) return std::nullopt;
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
        tolvi::test::PumpFor(5, 5);
    }
    return -1;
}

// CPU seconds each of the processes spends over a second of preview, all measured over the
// same seconds (so that what else the machine does in them weighs on each alike), while this
// one dispatches its messages as they come. A thread that ends within the time takes its share
// with it (none do in a steady preview).
std::vector<double> CpuPerSecond(const std::vector<HANDLE>& processes, double seconds) {
    std::vector<std::map<DWORD, double>> before;
    for (HANDLE process : processes) before.push_back(ThreadCpuSeconds(GetProcessId(process)));
    const double t0 = Now();
    tolvi::test::PumpFor(static_cast<DWORD>(seconds * 1000), 250);
    std::vector<std::map<DWORD, double>> after;
    for (HANDLE process : processes) after.push_back(ThreadCpuSeconds(GetProcessId(process)));
    const double elapsed = Now() - t0;
    std::vector<double> perSecond;
    for (size_t i = 0; i < processes.size(); ++i) {
        double cpu = 0;
        for (const auto& [thread, time] : after[i]) {
            const auto earlier = before[i].find(thread);
            cpu += time - (earlier == before[i].end() ? 0.0 : earlier->second);
        }
        perSecond.push_back(cpu / elapsed);
    }
    return perSecond;
}

struct Memory {
    double privateMb = -1;     // private bytes (what the process alone holds)
    double workingSetMb = -1;  // working set (its pages in memory, shared ones included)
};

// Private bytes as the process's commit charge (PagefileUsage: the same figure as PrivateUsage
// on Windows; Wine fills only this one for another process, from the resident anonymous
// memory and the swap of its Linux process).
Memory MemoryOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return {};
    return {counters.PagefileUsage / 1048576.0, counters.WorkingSetSize / 1048576.0};
}

// A moment of a process's start as it marked it, in seconds from the start.
struct Moment {
    std::string name;
    double seconds;
};

struct Figures {
    double startToWindow = -1;    // seconds, the process's start to its window shown (program only)
    double startToFrame = -1;     // seconds, from the process's start; negative: no frame (a failed run)
    double cpuPerSecond = -1;     // seconds of CPU per second
    Memory memory;                // after the preview
    RECT picture{};               // the renderer's window, as it showed the first frame (program only)
    std::vector<Moment> moments;  // the process's own marks, in their order, then the frame seen
};

// The file a child process marks its start's moments in (TOLVI_TIMELINE, inherited: set until
// the child is started), emptied.
std::wstring PrepareTimeline(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + name;
    DeleteFileW(file.c_str());
    SetEnvironmentVariableW(L"TOLVI_TIMELINE", file.c_str());
    return file;
}

// The moments marked in file (each name's first), in seconds from started, in the order
// marked; the marks are the performance counter's, as this process's clock.
std::vector<Moment> ReadTimeline(const std::wstring& file, double started) {
    std::vector<Moment> moments;
    if (FILE* in = _wfopen(file.c_str(), L"r")) {
        char line[256];
        while (std::fgets(line, sizeof line, in)) {
            char* space = std::strrchr(line, ' ');
            if (!space) continue;
            const std::string name(line, space);
            if (std::none_of(moments.begin(), moments.end(), [&](const Moment& m) { return m.name == name; }))
                moments.push_back({name, std::atof(space + 1) - started});
        }
        std::fclose(in);
    }
    DeleteFileW(file.c_str());
    return moments;
}

// A process started from a command line, its handles closed at the end.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& program, const std::wstring& arguments = L"") {
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{sizeof(startup)};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info_))
            std::fprintf(stderr, "cannot start %ls (%lu)\n", program.c_str(), GetLastError());
    }
    ~ChildProcess() {
        if (info_.hProcess) {
            if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return info_.hProcess != nullptr; }
    HANDLE Handle() const { return info_.hProcess; }
    // The exit code once it has ended within timeoutMs, else nothing (it is ended at destruction).
    std::optional<DWORD> WaitForExit(DWORD timeoutMs) const {
        DWORD code = 0;
        if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(info_.hProcess, &code))
            return std::nullopt;
        return code;
    }

private:
    PROCESS_INFORMATION info_{};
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

// A process previewing the camera: started, its first frame seen on the screen (or not, in a
// failed run), then left previewing until Close.
struct Preview {
    std::unique_ptr<ChildProcess> process;
    std::wstring timelineFile;
    double started = 0;
    Figures figures;

    bool Showing() const { return figures.startToFrame >= 0; }
    // Closed as the user closes it (window is its main window, found again now); ended when it
    // does not go. Its timeline read, the frame seen last.
    template <class Find>
    void Close(Find window) {
        if (!process) return;
        if (HWND main = window()) PostMessageW(main, WM_CLOSE, 0, 0);
        process->WaitForExit(20000);
        process.reset();
        figures.moments = ReadTimeline(timelineFile, started);
        if (Showing()) figures.moments.push_back({"first frame on screen", figures.startToFrame});
    }
};

// Starts program with its start's moments marked in timelineName, and waits up to a minute for
// its first frame in the window find gives.
template <class Find>
Preview StartPreview(const std::wstring& program, const std::wstring& arguments, const wchar_t* timelineName,
                     Find find) {
    Preview preview;
    preview.timelineFile = PrepareTimeline(timelineName);
    preview.started = Now();
    preview.process = std::make_unique<ChildProcess>(program, arguments);
    SetEnvironmentVariableW(L"TOLVI_TIMELINE", nullptr);
    if (!preview.process->Started()) return preview;
    const double seen = WaitForFirstFrame(find, 60);
    if (seen >= 0) preview.figures.startToFrame = seen - preview.started;
    return preview;
}

Preview StartProgram(const std::wstring& program) {
    double windowShown = -1;
    Preview preview = StartPreview(program, L"", L"tolvi-timeline-program.txt", [&] {
        if (windowShown < 0 && ProgramsWindow()) windowShown = Now();
        return ProgramsPicture();
    });
    if (windowShown >= 0) preview.figures.startToWindow = windowShown - preview.started;
    if (HWND picture = ProgramsPicture()) GetClientRect(picture, &preview.figures.picture);
    return preview;
}

// --- the floor -------------------------------------------------------------------------

constexpr DWORD kFloorFailed = 0xFFFFFFFF;

// The floor's own process (started with --floor WIDTH HEIGHT): shows a window whose client
// area is the program's picture, opens the camera as soon as the window is on the screen and
// previews it until the window is closed. Exit code 0, or kFloorFailed when the graph could
// not be built or run.
int RunFloorProcess(int width, int height) {
    timeline::Mark("main entered");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetProcessDPIAware();
    DWORD result = kFloorFailed;
    {
        const bench::FloorWindow window(width, height, L"Floor", true);
        // The camera is opened as soon as the window is on the screen: shown, and the
        // messages of its creation (its first painting among them) dispatched.
        const double limit = Now() + 10;
        while (!IsWindowVisible(window.Handle()) && Now() < limit) tolvi::test::PumpFor(5, 5);
        MSG pending;
        while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&pending);
            DispatchMessageW(&pending);
        }
        timeline::Mark("window shown");
        bench::FloorGraph graph;
        if (IsWindowVisible(window.Handle()) && graph.Build(window.Handle(), width, height, -1, nullptr) &&
            graph.Run()) {
            result = 0;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    CoUninitialize();
    return static_cast<int>(result);
}

HWND FloorsWindow() {
    const HWND window = FindWindowW(L"TolviBenchFloor", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// Started as the program is and measured the same way: from the process's start to the camera's
// frame number read back from the screen in its window, shown at the screen's right edge, beside
// the program's.
Preview StartFloor(const RECT& picture) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring arguments = L"--floor " + std::to_wstring(picture.right - picture.left) + L" " +
                                   std::to_wstring(picture.bottom - picture.top);
    return StartPreview(self, arguments, L"tolvi-timeline-floor.txt", FloorsWindow);
}

// The start of an empty process: this program started again and told to leave at once.
double MeasureProcessStart() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const double started = Now();
    const ChildProcess process(self, L"--exit");
    if (!process.Started() || !process.WaitForExit(60000)) return -1;
    return Now() - started;
}

double Median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A run's time, or "failed" for a run that brought no frame.
std::string Shown(double seconds) {
    if (seconds < 0) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The moments of a start, each name in the order first marked, with its times over the runs.
class Timelines {
public:
    void Add(const std::vector<Moment>& moments) {
        for (const Moment& moment : moments) {
            auto it = std::find_if(times_.begin(), times_.end(), [&](const auto& t) { return t.first == moment.name; });
            if (it == times_.end()) it = times_.insert(times_.end(), {moment.name, {}});
            it->second.push_back(moment.seconds);
        }
    }
    // "who: moment" with the median of its times, and how many runs marked it.
    void Print(const char* who, int runs) const;

private:
    std::vector<std::pair<std::string, std::vector<double>>> times_;
};

void Timelines::Print(const char* who, int runs) const {
    for (const auto& [name, times] : times_) {
        char label[96];
        std::snprintf(label, sizeof label, "%s timeline: %s:", who, name.c_str());
        std::printf("%-46s %9.3f s (%zu of %d runs)\n", label, Median(times), times.size(), runs);
    }
}

// One line of the summary: "label: value unit", the label padded so the values line up.
void Line(const char* label, double value, const char* unit, const char* note = "") {
    std::printf("%-46s %9.3f %s%s\n", label, value, unit, note);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--exit") return 0;
    if (argc >= 4 && std::wstring(argv[1]) == L"--floor") return RunFloorProcess(_wtoi(argv[2]), _wtoi(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: live_picture_bench <Tolvi.exe> [runs] [seconds of preview]\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const int runs = argc >= 3 ? std::max(1, _wtoi(argv[2])) : 5;
    const double previewSeconds = argc >= 4 ? std::max(1.0, _wtof(argv[3])) : 5.0;
    SetProcessDPIAware();

    std::vector<double> programWindow, programStart, programCpu, programPrivate, programWorkingSet;
    std::vector<double> cpuRatio;  // each run's program CPU over the floor's, measured over the same seconds
    std::vector<double> floorStart, floorCpu, floorPrivate, floorWorkingSet, processStart;
    int programRuns = 0, floorRuns = 0;
    Timelines programTimeline, floorTimeline;
    std::printf(
        "times in seconds from the process's start to its first frame on the screen; CPU in seconds per second; "
        "memory in MB after the preview\n");
    // A first start of the program, not counted, tells the size of its picture, which the
    // floor's picture takes (the renderer scales every frame to its window, so a floor shown at
    // the camera's own size would save work the program cannot), and warms the disk's cache
    // for the first run.
    Preview first = StartProgram(program);
    const RECT picture = first.figures.picture;
    first.Close(ProgramsWindow);
    if (picture.right <= 0 || picture.bottom <= 0) {
        std::fprintf(stderr, "the program showed no picture\n");
        return 1;
    }
    std::printf("the program's picture, the floor's too: %ld x %ld\n", picture.right, picture.bottom);
    std::printf("%-4s %-5s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "run", "first", "process", "prog win",
                "prog frm", "floor frm", "prog CPU", "floor CPU", "CPU ratio", "prog priv", "floor priv", "prog WS");
    // In each run each is first started alone on the screen and closed once its picture is seen
    // (the floor first in odd runs, the program first in even ones): a start beside another
    // preview shares the X server with its 30 pictures a second. Then both are started again
    // and preview side by side: their CPU is measured over the same seconds, then their memory.
    for (int run = 1; run <= runs; ++run) {
        const double start = MeasureProcessStart();
        const bool floorFirst = run % 2 == 1;
        Preview floor, tolvi;
        const auto startFloorAlone = [&] {
            floor = StartFloor(picture);
            floor.Close(FloorsWindow);
        };
        const auto startProgramAlone = [&] {
            tolvi = StartProgram(program);
            tolvi.Close(ProgramsWindow);
        };
        if (floorFirst) startFloorAlone();
        startProgramAlone();
        if (!floorFirst) startFloorAlone();
        Preview floorBeside = StartFloor(picture);
        Preview tolviBeside = StartProgram(program);
        if (tolviBeside.Showing() && floorBeside.Showing()) {
            const std::vector<double> cpu =
                CpuPerSecond({tolviBeside.process->Handle(), floorBeside.process->Handle()}, previewSeconds);
            tolvi.figures.cpuPerSecond = cpu[0];
            floor.figures.cpuPerSecond = cpu[1];
            tolvi.figures.memory = MemoryOf(tolviBeside.process->Handle());
            floor.figures.memory = MemoryOf(floorBeside.process->Handle());
        }
        tolviBeside.Close(ProgramsWindow);
        floorBeside.Close(FloorsWindow);
        programRuns += tolvi.Showing();
        floorRuns += floor.Showing();
        processStart.push_back(start);
        programTimeline.Add(tolvi.figures.moments);
        floorTimeline.Add(floor.figures.moments);
        floorStart.push_back(floor.figures.startToFrame);
        floorCpu.push_back(floor.figures.cpuPerSecond);
        floorPrivate.push_back(floor.figures.memory.privateMb);
        floorWorkingSet.push_back(floor.figures.memory.workingSetMb);
        programWindow.push_back(tolvi.figures.startToWindow);
        programStart.push_back(tolvi.figures.startToFrame);
        programCpu.push_back(tolvi.figures.cpuPerSecond);
        const bool bothMeasured = tolvi.figures.cpuPerSecond > 0 && floor.figures.cpuPerSecond > 0;
        cpuRatio.push_back(bothMeasured ? tolvi.figures.cpuPerSecond / floor.figures.cpuPerSecond : -1);
        programPrivate.push_back(tolvi.figures.memory.privateMb);
        programWorkingSet.push_back(tolvi.figures.memory.workingSetMb);
        std::printf("%-4d %-5s %9.3f %9.3f %9s %9s %9.3f %9.3f %9.3f %9.1f %9.1f %9.1f\n", run,
                    floorFirst ? "floor" : "prog", start, tolvi.figures.startToWindow,
                    Shown(tolvi.figures.startToFrame).c_str(), Shown(floor.figures.startToFrame).c_str(),
                    tolvi.figures.cpuPerSecond, floor.figures.cpuPerSecond, cpuRatio.back(),
                    tolvi.figures.memory.privateMb, floor.figures.memory.privateMb, tolvi.figures.memory.workingSetMb);
        std::fflush(stdout);
    }

    const double process = Median(processStart), start = Median(programStart), floorFrame = Median(floorStart);
    const double cpu = Median(programCpu), cpuFloor = Median(floorCpu);
    std::printf("\nmedians over the runs that succeeded, %.0f s of preview each (RGB24 640x480, 30 frames a second)\n",
                previewSeconds);
    std::printf("%-46s %9d of %d\n", "program: runs succeeded:", programRuns, runs);
    std::printf("%-46s %9d of %d\n", "floor: runs succeeded:", floorRuns, runs);
    Line("process start:", process, "s");
    Line("program: process start to its window shown:", Median(programWindow), "s");
    Line("program: process start to first frame:", start, "s");
    Line("floor: process start to first frame:", floorFrame, "s");
    Line("program / floor start to first frame:", floorFrame > 0 ? start / floorFrame : -1, "");
    Line("program: CPU per second of preview:", cpu, "s");
    Line("floor: CPU per second of preview:", cpuFloor, "s");
    Line("program / floor CPU, each run's (median):", Median(cpuRatio), "");
    Line("program / floor CPU, of the medians:", cpuFloor > 0 ? cpu / cpuFloor : -1, "");
    Line("program: private bytes in preview:", Median(programPrivate), "MB");
    Line("floor: private bytes in preview:", Median(floorPrivate), "MB");
    Line("program: working set in preview:", Median(programWorkingSet), "MB");
    Line("floor: working set in preview:", Median(floorWorkingSet), "MB");
    std::printf(
        "\nthe start's moments as each process marked them (TOLVI_TIMELINE), medians in seconds from the "
        "process's start\n");
    programTimeline.Print("program", runs);
    floorTimeline.Print("floor", runs);
    return 0;
}
