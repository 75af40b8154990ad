// Runs a Linux program (ffprobe, ffmpeg, python3) from a test program running under Wine,
// and the AVI checker built on them (avi_check.py beside this file).
//
// Wine starts a Unix executable given by its absolute Unix path through CreateProcess, but
// it gives neither its exit code nor a waitable handle nor its output through pipes. So the
// command runs under /bin/sh, which writes its output and exit status to a file that
// appears (renamed into place) when the command is done; the test waits for that file.
#pragma once

#include <string>
#include <vector>

#include "filterkit/module.h"

namespace tolvi::test {

struct UnixResult {
    bool ran = false;  // false: could not be started or timed out
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

using filterkit::RunningUnderWine;
// The Unix path of a Windows path (Wine's wine_get_unix_file_name); empty when unknown.
std::string UnixPathOf(const std::wstring& windowsPath);
// Runs argv (argv[0] an absolute Unix path or a name /bin/sh finds on PATH) and waits.
UnixResult RunUnix(const std::vector<std::string>& argv, unsigned timeoutMs = 120000);

// avi_check.py on a Windows path with the given options (see tests/support/README.md),
// e.g. {"--video", "640x480", "--fps", "30", "--frame-numbers"}.
UnixResult CheckAvi(const std::wstring& aviPath, const std::vector<std::string>& options);
// mp4_check.py the same way, e.g. {"--video", "640x480", "--audio", "--frame-numbers"}.
UnixResult CheckMp4(const std::wstring& mp4Path, const std::vector<std::string>& options);

}  // namespace tolvi::test
