// A free name for a file made without a dialog: the numbers after the name, and what the file
// system counts as a name that is held.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "avi_output_folder.h"
#include "forms/free_file_name.h"

namespace {

TEST(FreeFileName, TheNameAskedForOrElseTheFirstFreeNumber) {
    struct Case {
        const wchar_t* Folder;
        std::set<std::wstring> Taken;
        const wchar_t* Free;
    };
    const Case cases[] = {
        {L"C:\\v", {}, L"C:\\v\\2024123456.avi"},
        {L"C:\\v", {L"C:\\v\\2024123456.avi"}, L"C:\\v\\2024123456 (2).avi"},
        {L"C:\\v", {L"C:\\v\\2024123456.avi", L"C:\\v\\2024123456 (2).avi"}, L"C:\\v\\2024123456 (3).avi"},
        // A gap is filled: the first free number, not one after the highest.
        {L"C:\\v", {L"C:\\v\\2024123456.avi", L"C:\\v\\2024123456 (3).avi"}, L"C:\\v\\2024123456 (2).avi"},
        // Only the name itself counts: "(2)" free while the name is free gives the name.
        {L"C:\\v", {L"C:\\v\\2024123456 (2).avi"}, L"C:\\v\\2024123456.avi"},
        // Another extension is another name.
        {L"C:\\v", {L"C:\\v\\2024123456.png"}, L"C:\\v\\2024123456.avi"},
        // A drive's root and a folder given with its backslash get no second one.
        {L"D:\\", {}, L"D:\\2024123456.avi"},
        {L"C:\\v\\", {L"C:\\v\\2024123456.avi"}, L"C:\\v\\2024123456 (2).avi"},
    };
    for (const Case& c : cases) {
        const auto free = forms::FreeFilePath(c.Folder, L"2024123456", L"avi",
                                              [&](const std::wstring& path) { return c.Taken.count(path) > 0; });
        ASSERT_TRUE(free.has_value()) << c.Free;
        EXPECT_EQ(*free, c.Free);
    }
}

TEST(FreeFileName, GivesUpWhenEveryNumberIsTaken) {
    unsigned asked = 0;
    EXPECT_FALSE(forms::FreeFilePath(L"C:\\v", L"a", L"png", [&](const std::wstring&) {
        ++asked;
        return true;
    }));
    EXPECT_EQ(asked, forms::kFreeFileNameTries);
}

// On the disk: a file and a folder hold their names; a name in a folder that is not there is
// free (the file made there then fails with the system's reason).
TEST(FreeFileName, FilesAndFoldersOnTheDiskHoldTheirNames) {
    const std::wstring folder = AviOutputFolder(L"tolvi-free-names");
    const std::wstring file = folder + L"\\held.avi", subfolder = folder + L"\\held (2).avi";
    const HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    DeleteFileW((folder + L"\\held (3).avi").c_str());

    EXPECT_TRUE(forms::PathTaken(file));
    EXPECT_TRUE(forms::PathTaken(subfolder));
    EXPECT_FALSE(forms::PathTaken(folder + L"\\held (3).avi"));
    EXPECT_FALSE(forms::PathTaken(folder + L"\\no such folder\\held.avi"));
    EXPECT_EQ(forms::FreeFilePath(folder, L"held", L"avi"), folder + L"\\held (3).avi");

    DeleteFileW(file.c_str());
    RemoveDirectoryW(subfolder.c_str());
}

}  // namespace
