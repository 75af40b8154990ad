// A recording whose process is killed from outside (TerminateProcess) while it records from
// the virtual camera and microphone, then repaired: the copy is read whole by the AVI checker
// and ffmpeg, with every picture up to the kill but the last second, and the sound.
#include "com_helpers.h"
#include "media/avi/avi_repair.h"
#include "tolvi_devices/registration.h"
#include "unix_tool.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace tolvi::test;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

struct Formats {
    long width = 0, height = 0;
    long long frame_duration = 0;
    unsigned long rate = 0;
    unsigned channels = 0, bits = 0;
};

TEST(RepairAfterKill, KilledRecordingIsRepairedWithEveryFrameButTheLastSecond) {
    ComScope com;
    ASSERT_EQ(tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule()), S_OK);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tolvi-killed-recording.avi";
    const std::wstring running = path + L".running";
    const std::wstring copy = tolvi::avi::RepairedCopyPath(path);
    for (const auto& file : {path, running, copy}) DeleteFileW(file.c_str());

    std::wstring command = L"\"" + BesideThisProgram(L"record_until_killed.exe") + L"\" \"" + path + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    // The graph runs once the recorder says so (a generous limit: a loaded machine starts slowly).
    const ULONGLONG limit = GetTickCount64() + 60'000;
    while (!Exists(running) && WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT && GetTickCount64() < limit) {
    }
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(Exists(running)) << "the recorder did not start recording";
    // The recording as a user would lose it: some seconds in, the process is killed.
    Sleep(5000);
    ASSERT_TRUE(TerminateProcess(process.hProcess, 9));
    const double recorded = double(GetTickCount64() - started) / 1000.0;
    WaitForSingleObject(process.hProcess, 10'000);
    CloseHandle(process.hProcess);

    Formats f;
    {
        std::ifstream in(running.c_str());
        in >> f.width >> f.height >> f.frame_duration >> f.rate >> f.channels >> f.bits;
    }
    ASSERT_GT(f.width, 0);
    ASSERT_GT(f.frame_duration, 0);

    const auto result = tolvi::avi::RepairAvi(path);
    ASSERT_EQ(result.outcome, tolvi::avi::RepairOutcome::Repaired);
    std::printf("killed %.2f s after the graph ran; the copy holds %.2f s (%llu frames)\n", recorded, result.seconds,
                static_cast<unsigned long long>(result.video_frames));
    EXPECT_GE(result.seconds, recorded - 1.0);

    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    const double fps = 10'000'000.0 / double(f.frame_duration);
    const auto check = CheckAvi(
        copy, {"--video", std::to_string(f.width) + "x" + std::to_string(f.height), "--fps",
               std::to_string(int(fps + 0.5)), "--frame-numbers", "--min-duration", std::to_string(recorded - 1.0),
               "--audio-rate", std::to_string(f.rate), "--audio-channels", std::to_string(f.channels), "--audio-bits",
               std::to_string(f.bits), "--tone", "1000", "--sync", "--sync-tolerance", "1.0"});
    ASSERT_TRUE(check.ran);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    std::printf("%s", check.output.c_str());
}

}  // namespace
