// The save dialog driven as a user drives it: a name typed and confirmed, a cancel, and the
// question before an existing file is replaced, answered both ways.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialog_driver.h"
#include "forms/save_dialog.h"

namespace {

using tolvi::test::DialogDriver;

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"tolvi-save-dialog-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        dialog.DefaultExt = L"avi";
        dialog.Filter = L"avi|*.avi";
        dialog.FileName = L"2024123456";
    }
    void TearDown() override {
        DeleteFileW(Existing().c_str());
        DeleteFileW((folder + L"\\typed.avi").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring Existing() const { return folder + L"\\existing.avi"; }
    void MakeExisting() {
        HANDLE file = CreateFileW(Existing().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }

    std::wstring folder;
    forms::SaveDialog dialog;
};

TEST_F(SaveDialogTest, TypedNameWithoutExtensionGetsTheDefaultOneAndTheFilterIsListed) {
    std::vector<std::wstring> types;
    DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(folder + L"\\typed", &types)});
    const bool confirmed = dialog.Execute(nullptr);
    ASSERT_EQ(driver.Finish(), "");
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog.FileName, folder + L"\\typed.avi");
    EXPECT_EQ(types, std::vector<std::wstring>{L"avi"});
}

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

// A program started later by a bare name would otherwise be looked for in the folder the user
// saved into first.
TEST_F(SaveDialogTest, ConfirmingANameInAnotherFolderLeavesTheCurrentFolderAsItWas) {
    const std::wstring before = CurrentFolder();
    ASSERT_NE(before, folder) << "the test saves into a folder that is not the current one";
    DialogDriver driver({DialogDriver::TypeFileNameAndConfirm(folder + L"\\typed")});
    const bool confirmed = dialog.Execute(nullptr);
    ASSERT_EQ(driver.Finish(), "");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(dialog.FileName, folder + L"\\typed.avi");
    EXPECT_EQ(CurrentFolder(), before);
}

TEST_F(SaveDialogTest, CancelKeepsTheProposedNameAndReportsNoPath) {
    std::wstring shown;
    DialogDriver driver({DialogDriver::Cancel(&shown)});
    const bool confirmed = dialog.Execute(nullptr);
    ASSERT_EQ(driver.Finish(), "");
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(shown, L"2024123456") << "the proposed name is in the file name box";
    EXPECT_EQ(dialog.FileName, L"2024123456");
}

TEST_F(SaveDialogTest, ExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    MakeExisting();
    struct Case {
        int Answer;
        bool Confirmed;
    };
    for (const Case c : {Case{IDYES, true}, Case{IDNO, false}}) {
        SCOPED_TRACE(c.Answer == IDYES ? "yes" : "no");
        dialog.FileName = L"proposed";
        std::wstring question;
        std::vector<DialogDriver::Step> steps = {DialogDriver::TypeFileNameAndConfirm(Existing()),
                                                 DialogDriver::ReadAndAnswer(question, c.Answer)};
        // After "no" the dialog stays up for another name; the user cancels it.
        if (!c.Confirmed) steps.push_back(DialogDriver::Cancel());
        DialogDriver driver(std::move(steps));
        const bool confirmed = dialog.Execute(nullptr);
        ASSERT_EQ(driver.Finish(), "");
        EXPECT_EQ(confirmed, c.Confirmed);
        EXPECT_FALSE(question.empty()) << "the question was asked";
        if (c.Confirmed) {
            EXPECT_EQ(dialog.FileName, Existing());
        }
    }
}

}  // namespace
