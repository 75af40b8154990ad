// The floor's long recording, for the given time into the given file: the least a program does
// for the recording that Tolvi.exe makes (driven from outside by bench/tolvi_recording.py), with
// the same formats (floor_graph.h), its preview in a window the size of the program's picture.
// Prints "running" once its graph runs; at the end the recorded time, the frames at 30 a second
// in it by the graph's clock, and the CPU time the process took per second of recording; the
// scripts check the file.
//
// - floor-preview: the floor's preview alone at the format, nothing recorded (the file is not
//   used); prints the CPU time the process took per second of preview.
//
// Usage: recording_bench.exe <file.avi> [seconds] [format] [floor|floor-preview] [width height]
//   seconds: default 600; format: position in the camera's format list (0 RGB24 640x480,
//   1 YUY2 640x480, 2 RGB24 320x240, 3 RGB32 160x120, 4 RGB24 1280x720 on the default
//   camera), default 2; default floor; width and height: the program's picture (as
//   live_picture_bench prints it), default 640 x 480.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "floor_graph.h"
#include "message_pump.h"

namespace {

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// position: the graph's position at the end (100 ns units); cpu: the process's CPU seconds.
void Print(LONGLONG position, double cpu) {
    const double recorded = position / 1e7;
    std::printf("recorded: %.3f s\n", recorded);
    std::printf("frames in the recorded time: %lld\n", static_cast<long long>(position / 333333));
    std::printf("cpu per second of recording: %.3f s\n", cpu / recorded);
    std::fflush(stdout);
}

// Records into path, or with an empty path previews only.
int RecordThroughFloor(const std::wstring& path, int seconds, int format, int width, int height) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    {
        // At the screen's right edge: beside Tolvi's window when both run, never over it.
        const bench::FloorWindow window(width, height, L"Floor", true);
        bench::FloorGraph graph;
        if (graph.Build(window.Handle(), width, height, format, path.empty() ? nullptr : path.c_str())) {
            const double cpuBefore = CpuSeconds();
            const ULONGLONG started = GetTickCount64();
            if (graph.Run()) {
                // Said at once: a script that runs the floor beside Tolvi measures both from here.
                std::printf("running\n");
                std::fflush(stdout);
                tolvi::test::PumpFor(static_cast<DWORD>(seconds) * 1000, 50);
                const LONGLONG position = graph.Position();
                graph.Stop();
                if (path.empty())
                    std::printf("cpu per second of preview: %.3f s\n",
                                (CpuSeconds() - cpuBefore) / ((GetTickCount64() - started) / 1000.0));
                else
                    Print(position, CpuSeconds() - cpuBefore);
                result = 0;
            }
        }
    }
    CoUninitialize();
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: recording_bench <file.avi> [seconds] [format] [floor|floor-preview] [width height]\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const int seconds = argc > 2 ? _wtoi(argv[2]) : 600;
    const int format = argc > 3 ? _wtoi(argv[3]) : 2;
    const std::wstring mode = argc > 4 ? argv[4] : L"floor";
    const int width = argc > 6 ? _wtoi(argv[5]) : 640;
    const int height = argc > 6 ? _wtoi(argv[6]) : 480;
    return RecordThroughFloor(mode == L"floor-preview" ? L"" : path, seconds, format, width, height);
}
