// Records MP4 from the first virtual camera (RGB24 640x480) and microphone through the
// pipeline, as the program does, until the process is killed from outside. While the graph
// runs it keeps "<file>.position" holding how long it has run, in seconds.
//
// Usage: record_mp4_until_killed.exe <file.mp4>
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <string>

#include "com_helpers.h"
#include "pipeline_devices.h"

using namespace tolvi::test;

namespace {

// Written under another name and renamed, so that the reader never sees half of it.
void WritePosition(const std::wstring& path, double seconds) {
    const std::wstring position = path + L".position";
    const std::wstring partial = position + L".part";
    if (FILE* out = _wfopen(partial.c_str(), L"w")) {
        std::fprintf(out, "%.3f\n", seconds);
        std::fclose(out);
        MoveFileExW(partial.c_str(), position.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_mp4_until_killed <file.mp4>\n");
        return 2;
    }
    const std::wstring path = argv[1];
    ComScope com;
    HWND owner =
        CreateWindowExW(0, L"STATIC", L"picture", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    try {
        pipeline::CapturePipeline pipeline;
        pipeline.SetPictureOwner(owner);
        capture::TEnumMediaType cameraFormats;
        capture::TEnumMediaType soundFormats;
        ChooseFirstDevices(pipeline, cameraFormats, soundFormats);
        pipeline::StartChoices choices;
        choices.PictureFormat = pipeline::FormatChoice{&cameraFormats, 0};
        choices.RecordedPicture = {pipeline::Compression::Kind::Mp4};
        pipeline.Session().AskToRecord(path);
        pipeline.Start(choices);
        for (;;) {  // until killed
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            WritePosition(path, double(pipeline.RunningTime().value_or(0)) / 1e7);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "record_mp4_until_killed: %s\n", error.what());
        return 1;
    }
}
