// For bench/run_kill_repair.py: what the default set's virtual camera and microphone delivered
// (their delivery records, this run's and the previous one's), then the program's repair of the
// AVI a killed recording left. Prints one "name: value" line each.
//
// Usage: kill_repair_bench.exe <file.avi>
#include "media/avi/avi_repair.h"
#include "media/error.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace tolvi;

namespace {

void PrintRecord(const char* name, const std::wstring& instance, const std::wstring& pin) {
    const auto record = devices::ReadDelivered(instance, pin);
    std::printf("%s: %ls\n", name, record ? devices::FormatDelivered(*record).c_str() : L"none");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kill_repair_bench <file.avi>\n");
        return 2;
    }
    const std::wstring previous = std::wstring(L"Capture") + devices::kPreviousRunSuffix;
    // The default set: the camera is its first row, the microphone its second.
    const std::wstring camera = devices::InstanceName(0), microphone = devices::InstanceName(1);
    PrintRecord("camera", camera, L"Capture");
    PrintRecord("camera previous", camera, previous);
    PrintRecord("microphone", microphone, L"Capture");
    PrintRecord("microphone previous", microphone, previous);
    try {
        const avi::RepairResult result = avi::RepairAvi(argv[1]);
        const char* outcome = result.outcome == avi::RepairOutcome::Repaired       ? "repaired"
                              : result.outcome == avi::RepairOutcome::AlreadyWhole ? "whole"
                              : result.outcome == avi::RepairOutcome::NotAvi       ? "not-avi"
                                                                                   : "cancelled";
        std::printf("repair: %s\ncopy: %ls\nframes: %llu\nsound blocks: %llu\nseconds: %.3f\nbytes left out: %llu\n",
                    outcome, result.copy.c_str(), static_cast<unsigned long long>(result.video_frames),
                    static_cast<unsigned long long>(result.sound_blocks), result.seconds,
                    static_cast<unsigned long long>(result.bytes_left_out));
    } catch (const media::Error& error) {
        std::printf("repair: failed: %ls\n", error.Text().c_str());
        return 1;
    }
    return 0;
}
