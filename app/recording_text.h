#pragma once
// The texts of a recording: the file name proposed in the save dialog and the status line.
#include <windows.h>

#include <string>

namespace app {

// The date and time run together, "%d%d%d%d%d%d%d" of year, month, day, hour, minute, second
// and millisecond, without padding: 2024-03-05 09:07:03.045 gives "20243597345".
std::wstring ProposedFileName(const SYSTEMTIME& time);

// "Time:%d:%d:%d:%d" of the graph's position (100 ns units) as a time of day: truncated to the
// millisecond, the hours starting again at 0 after 24. A negative position reads as 0. With a
// path, " Capture:" and the path follow.
std::wstring StatusLineText(LONGLONG position, const std::wstring& captureFileName);

}  // namespace app
