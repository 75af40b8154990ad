// The MP4 recording beside the MJPEG one, through the program's pipeline on the default
// virtual devices with the test encoders (Wine has no H.264 or AAC encoder): 640 x 480 and
// 1280 x 720 RGB24 at 30 frames a second, with the microphone's sound. Prints one line a
// recording: its name, the frames the camera produced for it (its delivery record), the
// frames the recording dropped, the process's CPU seconds while it ran, and the file; the
// script (bench/run_mp4.sh) reads the files with ffprobe.
//
// Usage (under Wine, after a 64-bit build): bench/run_mp4.sh [seconds]
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "com_helpers.h"
#include "message_pump.h"
#include "pipeline_devices.h"
#include "pipeline/capture_pipeline.h"
#include "process_cpu.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"

using namespace tolvi::test;

namespace {

bool Record(HWND owner, const wchar_t* name, int format, pipeline::Compression::Kind kind, DWORD seconds,
            const std::wstring& path) {
    DeleteFileW(path.c_str());
    pipeline::CapturePipeline pipeline;
    pipeline.SetPictureOwner(owner);
    capture::TEnumMediaType cameraFormats;
    capture::TEnumMediaType soundFormats;
    ChooseFirstDevices(pipeline, cameraFormats, soundFormats);
    pipeline::StartChoices choices;
    choices.PictureFormat = pipeline::FormatChoice{&cameraFormats, format};
    choices.RecordedPicture = {kind};
    pipeline.Session().AskToRecord(path);
    const double cpuBefore = ProcessCpuSeconds();
    const pipeline::Started started = pipeline.Start(choices);
    if (started.CompressorRefused) {
        std::printf("%ls refused: %ls\n", name, started.CompressorRefused->c_str());
        return false;
    }
    PumpUntil([&] { return pipeline.RunningTime().value_or(0) >= LONGLONG(seconds) * 10'000'000; },
              seconds * 1000 + 30'000);
    const pipeline::Ended ended = pipeline.Stop(pipeline::RecordingSession::Ending::Stopped);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const auto delivered = tolvi::devices::ReadDelivered(tolvi::devices::InstanceName(0), L"Capture");
    const unsigned long long produced = delivered ? delivered->last - delivered->first + 1 : 0;
    std::printf("%ls produced=%llu dropped=%llu cpu=%.2f file=%ls\n", name, produced,
                static_cast<unsigned long long>(ended.FramesDropped), cpu, path.c_str());
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mp4_bench <folder> [seconds]\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const DWORD seconds = argc > 2 ? DWORD(std::wcstoul(argv[2], nullptr, 10)) : 10;
    ComScope com;
    if (tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule()) != S_OK) {
        std::printf("cannot register the default set\n");
        return 1;
    }
    HWND owner = CreateWindowExW(0, L"STATIC", L"picture", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                 nullptr, nullptr);
    std::printf("%lu s a recording, default camera RGB24, 30 frames a second, 44.1 kHz stereo sound\n", seconds);
    struct Case {
        const wchar_t* Name;
        int Format;
        pipeline::Compression::Kind Kind;
        const wchar_t* Extension;
    };
    const Case cases[] = {
        {L"mjpeg-640x480", 0, pipeline::Compression::Kind::Mjpeg, L".avi"},
        {L"mp4-640x480", 0, pipeline::Compression::Kind::Mp4, L".mp4"},
        {L"mjpeg-1280x720", 4, pipeline::Compression::Kind::Mjpeg, L".avi"},
        {L"mp4-1280x720", 4, pipeline::Compression::Kind::Mp4, L".mp4"},
    };
    for (const Case& c : cases) {
        try {
            Record(owner, c.Name, c.Format, c.Kind, seconds, folder + L"\\" + c.Name + c.Extension);
        } catch (const std::exception& error) {
            std::printf("%ls failed: %s\n", c.Name, error.what());
        }
    }
    DestroyWindow(owner);
    return 0;
}
