// The folder a recording hot key's file goes to: the last recording's, while it is there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recording_hot_keys.h"

namespace {

TEST(RecordingHotKeysFolder, TheLastRecordingsFolderWhileItIsThere) {
    const std::set<std::wstring> folders = {L"C:\\videos", L"C:\\", L"\\\\server\\share\\takes", L"D:\\a\\b"};
    struct Case {
        const wchar_t* LastRecording;
        const wchar_t* Folder;  // null: none (the Videos folder then)
    };
    const Case cases[] = {
        {L"C:\\videos\\20243597345.avi", L"C:\\videos"},
        {L"D:\\a\\b\\take (2).avi", L"D:\\a\\b"},
        {L"C:\\20243597345.avi", L"C:\\"},  // a drive's root keeps its backslash
        {L"\\\\server\\share\\takes\\x.avi", L"\\\\server\\share\\takes"},
        {L"C:\\gone\\20243597345.avi", nullptr},  // the folder was removed or renamed since
        {L"", nullptr},                           // no recording yet
        {L"take.avi", nullptr},                   // no folder in the name
    };
    for (const Case& c : cases) {
        const auto folder =
            app::LastRecordingFolder(c.LastRecording, [&](const std::wstring& f) { return folders.count(f) > 0; });
        if (c.Folder)
            EXPECT_EQ(folder, std::wstring(c.Folder)) << c.LastRecording;
        else
            EXPECT_FALSE(folder) << c.LastRecording;
    }
}

}  // namespace
