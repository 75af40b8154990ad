// Ctrl+Alt+F9 and Ctrl+Alt+F11 with the virtual camera and microphone, pressed as from the
// keyboard while the window is hidden and lets the mouse through: a recording started and
// stopped and a picture saved beside the last recording, under the names the save dialog
// proposes, never over a file that is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "avi_expect.h"
#include "capture_form_test_util.h"
#include "hot_key_press.h"
#include "recording_text.h"
#include "time_factor.h"

namespace {

using namespace app_test;
using tolvi::test::PressHotKey;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

void WriteFile(const std::wstring& path, const std::string& text) {
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << text;
}
std::string ReadFile(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class RecordingHotKeysTest : public CaptureFormTest {};

TEST_F(RecordingHotKeysTest, KeysRecordAndSaveBesideTheLastRecordingUnderFreeNames) {
    OpenWith(L"default");
    ASSERT_TRUE(form);
    UserClick(form->Audio1->Item(1));
    UserClick(*form->Start1);
    // The last recording, made through the dialog, names the folder.
    const std::wstring byDialog = FreshPath(L"before-the-keys");
    StartCaptureInto(byDialog);
    UserClick(*form->CaptureStop1);

    // The names the keys propose, for a time the test sets: the recording's first two and the
    // picture's first are taken by files that must stay as they are.
    const SYSTEMTIME at{2026, 12, 4, 31, 23, 59, 58, 7};
    form->RecordingKeys.Clock = [at] { return at; };
    const std::wstring stem = RecordingFolder() + L"\\" + app::ProposedFileName(at);
    const std::wstring taken[] = {stem + L".avi", stem + L" (2).avi", stem + L".png"};
    for (const std::wstring& path : taken) WriteFile(path, "someone's " + Utf8(path));
    DeleteFileW((stem + L" (3).avi").c_str());
    DeleteFileW((stem + L" (2).png").c_str());

    UserClick(*form->N8);  // click-through on, then hidden
    UserClick(*form->N3);
    ASSERT_FALSE(form->Visible());
    // The keys are pressed once the activation has left the hidden window (see hotkey_test.cpp).
    ASSERT_TRUE(tolvi::test::PumpUntil([&] { return GetForegroundWindow() != form->Handle(); },
                                       tolvi::test::ScaledLimit(2000)));
    PressHotKey(VK_F9);
    EXPECT_EQ(form->Pipeline.Session().RecordingFile(), stem + L" (3).avi") << "recording without a dialog";
    PumpFor(1500);  // how long it records before the picture
    PressHotKey(VK_F11);
    ASSERT_TRUE(form->PictureToSave.Awaiting()) << "a picture asked for";
    ASSERT_TRUE(
        tolvi::test::PumpUntil([&] { return !form->PictureToSave.Awaiting(); }, tolvi::test::ScaledLimit(3000)));
    EXPECT_EQ(ReadFile(stem + L" (2).png").substr(0, 8), "\x89PNG\r\n\x1a\n") << "the picture beside the recording";
    PumpFor(1000);
    PressHotKey(VK_F9);
    EXPECT_TRUE(form->Pipeline.Session().RecordingFile().empty()) << "the second press stops it";
    EXPECT_TRUE(form->Stop1->Enabled()) << "a preview goes on";
    ExpectAviPasses(stem + L" (3).avi", {"--video", "640x480", "--fps", "30", "--frame-numbers", "--audio", "--tone",
                                         "1000", "--sync", "--min-duration", "2"});
    for (const std::wstring& path : taken) EXPECT_EQ(ReadFile(path), "someone's " + Utf8(path)) << Utf8(path);
    EXPECT_TRUE(TakeErrorTexts().empty());
}

}  // namespace
