// A long recording through the program itself: the main form over the virtual camera and
// microphone, the camera at 320x240 RGB24 (30 frames a second) and the microphone at 44100 Hz
// 16-bit stereo, recorded for the given time into the given file. Prints the recorded time,
// the frames the camera produced in it, and the CPU time the process took per second of
// recording; run_recording.sh checks the file.
//
// Usage: recording_bench.exe <file.avi> [seconds]   (default 600)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/application.h"
#include "forms/form.h"
#include "main_form.h"

namespace {

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

void PumpFor(ULONGLONG ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_bench <file.avi> [seconds]\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const int seconds = argc > 2 ? _wtoi(argv[2]) : 600;

    forms::Application& application = forms::Application::Instance();
    application.Initialize();
    application.SetErrorSink(
        [](const std::wstring&, const std::wstring& text) { std::fprintf(stderr, "error: %ls\n", text.c_str()); });
    {
        auto form = forms::CreateMainForm<TMainForm>();
        if (form->VideoFormats1->Count() < 3 || form->Audio1->Count() < 2) {
            std::fprintf(stderr, "no virtual camera and microphone (register the default set)\n");
            return 1;
        }
        form->VideoFormats1->Item(2).Click();  // RGB24 320x240
        form->Audio1->Item(1).Click();
        form->AudioFormats1->Item(0).Click();  // 44100 Hz 16-bit stereo
        form->CaptureFileName = path;
        form->Stop1->Click();
        const double cpuBefore = CpuSeconds();
        form->Start1->Click();
        if (!form->Stop1->Enabled()) return 1;
        PumpFor(static_cast<ULONGLONG>(seconds) * 1000);
        LONGLONG position = 0;
        form->CaptureGraph.MediaSeeking()->GetCurrentPosition(&position);
        form->Stop1->Click();
        const double cpu = CpuSeconds() - cpuBefore;
        const double recorded = position / 1e7;
        std::printf("recorded: %.3f s\n", recorded);
        std::printf("frames produced: %lld\n", static_cast<long long>(position / 333333));
        std::printf("cpu per second of recording: %.3f s\n", cpu / recorded);
        std::fflush(stdout);
    }
    application.Finalize();
    return 0;
}
