// Records from the first virtual camera and microphone through the multiplexer and the file
// writer, as the program does, until the process is killed from outside. Once the graph runs it
// writes "<file>.running" with the formats recorded: "width height frame_duration
// samples_per_second channels bits".
//
// Usage: record_until_killed.exe <file.avi>
#include "com_helpers.h"
#include "device_recording.h"

#include <dshow.h>

#include <cstdio>
#include <string>

using namespace tolvi::test;

namespace {

int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "record_until_killed: %s failed (%s)\n", step, HrText(hr).c_str());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Fail("usage: record_until_killed <file.avi>", E_INVALIDARG);
    const std::wstring path = argv[1];
    ComScope com;
    DeviceRecording recording;
    std::string failed;
    HRESULT hr = recording.Build(path, failed);
    if (hr != S_OK) return Fail(failed.c_str(), hr);
    const VIDEOINFOHEADER& video = recording.video;
    const WAVEFORMATEX& sound = recording.sound;
    if (FAILED(hr = recording.Control()->Run())) return Fail("running the graph", hr);

    // Written under another name and renamed, so the reader never sees half of it.
    const std::wstring running = path + L".running";
    const std::wstring partial = running + L".part";
    if (FILE* out = _wfopen(partial.c_str(), L"w")) {
        std::fprintf(out, "%ld %ld %lld %lu %u %u\n", video.bmiHeader.biWidth, std::labs(video.bmiHeader.biHeight),
                     static_cast<long long>(video.AvgTimePerFrame), sound.nSamplesPerSec, sound.nChannels,
                     sound.wBitsPerSample);
        std::fclose(out);
        MoveFileExW(partial.c_str(), running.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    for (;;) {  // until killed
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}
