#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <string>

#include "forms/error.h"
#include "forms/setting_values.h"
#include "forms/settings_file.h"

namespace {

using forms::SettingsFile;
using forms::SettingValues;
using Outcome = SettingsFile::Outcome;

TEST(SettingValues, ReadsWhatItWritesWhateverTheValues) {
    SettingValues values;
    values.Set(L"Camera", L"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    values.Set(L"Microphone", L"麦克风 (USB Audio)");
    values.Set(L"Odd", L" 100% sure\t\r\nsecond line ");
    values.Set(L"Empty", L"");
    values.Set(L"Left", -1280);
    values.Set(L"Left", -1000);  // set again: in place
    const auto back = SettingValues::Parse(values.Text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(), values.Text());
    EXPECT_EQ(back->Text(L"Microphone"), L"麦克风 (USB Audio)");
    EXPECT_EQ(back->Text(L"Odd"), L" 100% sure\t\r\nsecond line ");
    EXPECT_EQ(back->Text(L"Empty"), L"");
    EXPECT_EQ(back->Integer(L"Left", -32768, 32767), -1000);
    EXPECT_FALSE(back->Text(L"Missing"));
    EXPECT_THROW(values.Set(L"Not a key", L"1"), forms::Error);
}

TEST(SettingValues, TakesOnlyTextsThatAreSettings) {
    struct Case {
        const char* name;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"blank lines and comments", "\r\n  \n; a comment\n# another\n\tMirror = 1 \n", true},
        {"byte order mark, LF only, no last line end", "\xEF\xBB\xBFMirror=1\nShape=2", true},
        {"a value with '=' in it", "Camera=@device:sw:{860BB310}\\a=b", true},
        {"a line that is no setting", "Mirror=1\ngarbage\n", false},
        {"a section header", "[Tolvi]\nMirror=1\n", false},
        {"an empty key", "=1\n", false},
        {"a key that starts with a digit", "1Mirror=1\n", false},
        {"a key with a space in it", "Mirror On=1\n", false},
        {"a key twice", "Mirror=1\nMirror=0\n", false},
        {"a NUL", std::string("Mirror=1\0\n", 10), false},
        {"a control character", "Mirror=1\x01\n", false},
        {"a control character in a comment", "; \x1b[31m\n", false},
        {"a lone CR inside a line", "Mirror=1\rShape=2\n", false},
        {"not UTF-8", "Camera=\xC3\x28\n", false},
        {"not UTF-8 in a comment", "; \xFF\n", false},
        {"not UTF-8 through an escape", "Camera=%C3%28\n", false},
        {"an escaped NUL", "Camera=a%00b\n", false},
        {"a broken escape", "Camera=100%\n", false},
        {"an escape that is not hexadecimal", "Camera=%G1\n", false},
        {"UTF-16", std::string("\xFF\xFEM\0=\0001\0", 10), false},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"too long", "Camera=" + std::string(SettingValues::kMaxTextBytes, 'a') + "\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingValues::Parse(c.text).has_value(), c.taken) << c.name;
}

TEST(SettingValues, GivesIntegersOnlyWithinTheirRange) {
    const auto values = SettingValues::Parse(
        "Zero=0\nNegative=-1280\nTop=270\nPlus=+1\nSpace=1 2\nHex=0x10\nFraction=1.5\nHuge=99999999999\n"
        "Minus=-\nWord=one\nBlank=\nWide=\xEF\xBC\x91\n");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->Integer(L"Zero", 0, 1), 0);
    EXPECT_EQ(values->Integer(L"Negative", -32768, 32767), -1280);
    EXPECT_EQ(values->Integer(L"Top", 0, 270), 270);
    EXPECT_FALSE(values->Integer(L"Top", 0, 269)) << "above the range";
    EXPECT_FALSE(values->Integer(L"Negative", 0, 100)) << "below the range";
    for (const wchar_t* key :
         {L"Plus", L"Space", L"Hex", L"Fraction", L"Huge", L"Minus", L"Word", L"Blank", L"Wide", L"Missing"})
        EXPECT_FALSE(values->Integer(key, INT_MIN, INT_MAX)) << key;
}

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"tolvi-settings-file-test";
        Clear();
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override { Clear(); }

    std::wstring Path(const wchar_t* name) const { return folder_ + L"\\" + name; }

    static void Put(const std::wstring& path, const std::string& text) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    static std::string Got(const std::wstring& path) {
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(no file)";
        std::string text(1 << 20, '\0');
        DWORD read = 0;
        ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        CloseHandle(file);
        text.resize(read);
        return text;
    }
    static bool IsThere(const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::wstring folder_;

private:
    void Clear() const {
        for (const wchar_t* name :
             {L"app\\Tolvi\\Tolvi.ini", L"app\\Tolvi\\Tolvi.ini.new", L"Tolvi.ini", L"Tolvi.ini.new", L"Tolvi.ini.bad"})
            DeleteFileW(Path(name).c_str());
        for (const wchar_t* name : {L"app\\Tolvi", L"app", L"Tolvi.ini", L""}) RemoveDirectoryW(Path(name).c_str());
    }
};

TEST_F(SettingsFileTest, LivesBesideTheProgramOnlyWhenAFileIsThere) {
    const std::wstring program = Path(L""), appData = Path(L"app");
    EXPECT_EQ(forms::SettingsFilePath(program, appData, L"Tolvi", L"Tolvi.ini"), Path(L"app\\Tolvi\\Tolvi.ini"));
    Put(Path(L"Tolvi.ini"), "");
    EXPECT_EQ(forms::SettingsFilePath(program, appData, L"Tolvi", L"Tolvi.ini"), Path(L"Tolvi.ini"));
    EXPECT_EQ(forms::SettingsFilePath(L"", appData + L"\\", L"Tolvi", L"Tolvi.ini"), Path(L"app\\Tolvi\\Tolvi.ini"));
    EXPECT_FALSE(forms::SettingsFilePath(L"", L"", L"Tolvi", L"Tolvi.ini"));
    // A folder of that name beside the program is no settings file.
    DeleteFileW(Path(L"Tolvi.ini").c_str());
    CreateDirectoryW(Path(L"Tolvi.ini").c_str(), nullptr);
    EXPECT_EQ(forms::SettingsFilePath(program, appData, L"Tolvi", L"Tolvi.ini"), Path(L"app\\Tolvi\\Tolvi.ini"));
}

TEST_F(SettingsFileTest, WritesTheWholeTextIntoAFolderItMakes) {
    CreateDirectoryW(Path(L"app").c_str(), nullptr);
    const SettingsFile file(Path(L"app\\Tolvi\\Tolvi.ini"));
    EXPECT_EQ(file.Read().Result, Outcome::Missing);
    SettingValues values;
    values.Set(L"Mirror", 1);
    file.Write(values);
    values.Set(L"Shape", L"圆形");
    file.Write(values);
    EXPECT_EQ(Got(file.Path()), values.Text());
    EXPECT_FALSE(IsThere(file.Path() + L".new"));
    const auto reading = file.Read();
    ASSERT_EQ(reading.Result, Outcome::Read);
    EXPECT_EQ(reading.Values.Text(L"Shape"), L"圆形");
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(file.Remove()) << "nothing to remove is removed";
}

TEST_F(SettingsFileTest, KeepsTheOldTextWhenTheNewOneCannotTakeItsPlace) {
    const SettingsFile file(Path(L"Tolvi.ini"));
    Put(file.Path(), "Mirror=0\r\n");
    // Another program holds the file open without sharing it: it cannot be replaced.
    const HANDLE held = CreateFileW(file.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SettingValues values;
    values.Set(L"Mirror", 1);
    try {
        file.Write(values);
        ADD_FAILURE() << "a write that could not replace the file was taken as done";
    } catch (const forms::Error& error) {
        EXPECT_NE(error.Text().find(file.Path()), std::wstring::npos) << "the path is named";
    }
    EXPECT_EQ(file.Read().Result, Outcome::Unusable) << "a file that cannot be opened cannot be used";
    CloseHandle(held);
    EXPECT_EQ(Got(file.Path()), "Mirror=0\r\n");
    EXPECT_FALSE(IsThere(file.Path() + L".new"));
}

TEST_F(SettingsFileTest, SetsAsideAFileThatCannotBeUsed) {
    const SettingsFile file(Path(L"Tolvi.ini"));
    Put(file.SetAsidePath(), "an older one");
    Put(file.Path(), "garbage\r\n");
    EXPECT_EQ(file.Read().Result, Outcome::Unusable);
    EXPECT_TRUE(file.SetAside());
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(Got(file.SetAsidePath()), "garbage\r\n");

    Put(file.Path(), std::string(SettingValues::kMaxTextBytes + 1, ';'));
    EXPECT_EQ(file.Read().Result, Outcome::Unusable) << "too large";
    DeleteFileW(file.Path().c_str());
    CreateDirectoryW(file.Path().c_str(), nullptr);
    EXPECT_EQ(file.Read().Result, Outcome::Unusable) << "a folder";
}

}  // namespace
