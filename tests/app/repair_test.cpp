// "Repair Avi..." through the form: the open dialog answered as a user does, the repair on its
// worker thread while the window's messages go on, the progress window owned by the main
// window, and the result told in a box captioned "Tolvi1.0"; Cancel and closing the program
// leave no unfinished copy behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_form_test_util.h"
#include "dialog_driver.h"
#include "forms/guard.h"
#include "main_form_fixture.h"
#include "media/avi/avi_repair.h"
#include "media/avi/file.h"
#include "media/avi/file_sink.h"
#include "media/avi/recording.h"

using namespace app;

using tolvi::avi::RepairedCopyPath;
using tolvi::test::DialogDriver;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring FileIn(const std::wstring& name) { return app_test::RecordingFolder() + L"\\" + name; }

// What a recording killed after `frames` frames of 640 x 480 leaves (never finished), or the
// finished file.
std::wstring Recorded(const std::wstring& name, int frames, bool finished) {
    const std::wstring path = FileIn(name);
    DeleteFileW(RepairedCopyPath(path).c_str());
    BITMAPINFOHEADER bih{sizeof bih, 640, 480, 1, 24, BI_RGB, 640 * 480 * 3};
    tolvi::avi::RecordingStream video;
    video.info.format.assign(reinterpret_cast<std::uint8_t*>(&bih), reinterpret_cast<std::uint8_t*>(&bih + 1));
    video.info.scale = 1;
    video.info.rate = 30;
    video.info.width = 640;
    video.info.height = 480;
    video.frame_duration = 333'333;
    tolvi::avi::File file;
    EXPECT_EQ(file.Open(path, tolvi::avi::File::Mode::Replace), S_OK);
    tolvi::avi::FileSink sink(file);
    tolvi::avi::Recording recording(sink, {video});
    const std::vector<std::uint8_t> frame(640 * 480 * 3, 40);
    for (int n = 0; n < frames; ++n) recording.Receive(0, n * 333'333LL, frame, true);
    if (finished) recording.Finish();
    return path;
}

struct Told {
    std::wstring Caption;
    std::wstring Text;
};

class RepairAvi : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        forms::Application::Instance().SetInformationSink(
            [this](const std::wstring& caption, const std::wstring& text) {
                told.push_back({caption, text});
            });
    }
    void TearDown() override {
        forms::Application::Instance().SetInformationSink({});
        MainFormTest::TearDown();
    }
    // Picks the item and answers its open dialog with `path`; the repair then runs.
    void RepairThrough(forms::MenuItem* item, const std::wstring& path) {
        DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(path)});
        forms::Guarded([item] { item->Click(); });
        EXPECT_EQ(driver.Finish(), "");
    }
    // Lets the window's messages run until the repair has ended and been told (generous limit).
    bool PumpUntilEnded() {
        const ULONGLONG end = GetTickCount64() + 120'000;
        while (form->Repair.Task() && GetTickCount64() < end) app_test::PumpFor(20);
        return !form->Repair.Task();
    }
    std::vector<Told> told;
};

// From both File menus: a killed recording is repaired into its copy while the window's
// messages go on (the progress window is there, owned by the main window), and the user is
// told where the copy is; a whole file is said to be whole.
TEST_F(RepairAvi, RepairsFromBothFileMenusAndTellsTheResult) {
    const std::wstring killed = Recorded(L"repair-killed.avi", 60, false);
    RepairThrough(form->RepairAvi1, killed);
    ASSERT_TRUE(form->Repair.Task()) << "the repair runs on after the dialog";
    HWND progress = form->Repair.Task()->ProgressWindowHandle();
    ASSERT_TRUE(IsWindow(progress));
    EXPECT_EQ(GetWindow(progress, GW_OWNER), form->Handle());
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_FALSE(IsWindow(progress));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Caption, L"Tolvi1.0");
    EXPECT_EQ(told[0].Text,
              L"The repaired copy is " + RepairedCopyPath(killed) + L": 60 frames of picture, 2.000 seconds.");
    EXPECT_TRUE(Exists(RepairedCopyPath(killed)));

    const std::wstring whole = Recorded(L"repair-whole.avi", 10, true);
    RepairThrough(form->RepairAvi2, whole);
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].Text, whole + L" is whole already: nothing to repair, no copy made.");
    EXPECT_FALSE(Exists(RepairedCopyPath(whole)));
}

// A file that is no AVI is refused in the error box, and nothing is written.
TEST_F(RepairAvi, RefusesAFileThatIsNoAvi) {
    const std::wstring text = FileIn(L"repair-not-avi.avi");
    HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a recording", 15, &written, nullptr);
    CloseHandle(file);
    RepairThrough(form->RepairAvi1, text);
    ASSERT_TRUE(PumpUntilEnded());
    const auto errors = recorder.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Caption, L"Tolvi1.0");
    EXPECT_EQ(errors[0].Text, text + L" is not an AVI file: it cannot be repaired.");
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(Exists(RepairedCopyPath(text)));
}

// Cancel in the progress window, and closing the program while a repair runs, remove the
// unfinished copy and tell nothing.
TEST_F(RepairAvi, CancelAndClosingRemoveTheUnfinishedCopy) {
    // Large enough (about 330 MB) that the repair is still running when it is stopped.
    const std::wstring path = Recorded(L"repair-long.avi", 360, false);
    RepairThrough(form->RepairAvi1, path);
    ASSERT_TRUE(form->Repair.Task());
    SendMessageW(form->Repair.Task()->ProgressWindowHandle(), WM_COMMAND,
                 MAKEWPARAM(forms::ProgressWindow::kCancelId, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntilEnded());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(Exists(RepairedCopyPath(path)));

    RepairThrough(form->RepairAvi2, path);
    ASSERT_TRUE(form->Repair.Task());
    form.reset();
    EXPECT_FALSE(Exists(RepairedCopyPath(path)));
    EXPECT_TRUE(told.empty());
    DeleteFileW(path.c_str());
}

}  // namespace
