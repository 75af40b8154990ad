// The browser launcher finding the program to start, and the About links starting a stand-in
// browser (record_arguments.exe) that notes what it was given; copies of it planted where a
// program must never be started from. (The command read from the registry: browser_command_test.cpp.)
#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "browser_command.h"
#include "browser_launcher.h"
#include "main_form_fixture.h"
#include "process.h"

using namespace app;

using namespace browser_test;

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FolderOfThisProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::wstring(self, wcsrchr(self, L'\\') + 1);
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of the user's (where the last recording went), made the process's current folder,
// with copies of the stand-in browser planted in it under the names given; all put back after.
class PlantedFolder {
public:
    explicit PlantedFolder(std::vector<std::wstring> names) : names_(std::move(names)) {
        wchar_t temp[MAX_PATH] = {}, current[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        GetCurrentDirectoryW(MAX_PATH, current);
        previous_ = current;
        folder_ = std::wstring(temp) + L"tolvi-planted-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        CreateDirectoryW((folder_ + L"\\web").c_str(), nullptr);
        for (const std::wstring& name : names_)
            CopyFileW((FolderOfThisProgram() + L"record_arguments.exe").c_str(), Path(name).c_str(), FALSE);
        SetCurrentDirectoryW(folder_.c_str());
    }
    ~PlantedFolder() {
        SetCurrentDirectoryW(previous_.c_str());
        for (const std::wstring& name : names_) {
            DeleteFileW(Path(name).c_str());
            DeleteFileW((Path(name) + L".txt").c_str());
        }
        RemoveDirectoryW((folder_ + L"\\web").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

    std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }
    // A planted copy that was started has left the record of its arguments beside itself.
    bool Ran(const std::wstring& name) const { return Exists(Path(name) + L".txt"); }

private:
    std::vector<std::wstring> names_;
    std::wstring folder_, previous_;
};

// Which program a browser path starts: Windows' own folders for a bare name, never the current
// folder, where a program of the same name is planted.
TEST(BrowserLauncher, BareNameIsFoundInWindowsFoldersNeverInTheCurrentOne) {
    const PlantedFolder planted(
        {L"Iexplore.exe", L"notepad.exe", L"tolvi-planted-browser.exe", L"web\\tolvi-planted-browser.exe"});
    const std::wstring recorder = FolderOfThisProgram() + L"record_arguments.exe";
    const struct {
        const char* name;
        std::wstring path;
        std::wstring started;  // "" when nothing may be started
    } cases[] = {
        // Wine keeps its stand-in Internet Explorer in the system folder.
        {"the fallback", L"Iexplore.exe", SystemFolder() + L"\\Iexplore.exe"},
        {"a name without extension", L"notepad", SystemFolder() + L"\\notepad.exe"},
        {"a name found only in the current folder", L"tolvi-planted-browser.exe", L""},
        {"a relative path", L"web\\tolvi-planted-browser.exe", L""},
        {"a path relative to the drive's current folder", L"C:tolvi-planted-browser.exe", L""},
        {"a full path", recorder, recorder},
        {"a full path to no file", FolderOfThisProgram() + L"no-such-browser.exe", L""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Narrow(Lower(BrowserExecutable(row.path))), Narrow(Lower(row.started)));
    }
}

// record_arguments.exe, registered as the browser for one test.
class LinkTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring folder(self, wcsrchr(self, L'\\') + 1);
        recorder_ = folder + L"record_arguments.exe";
        record_ = recorder_ + L".txt";
        ASSERT_NE(GetFileAttributesW(recorder_.c_str()), INVALID_FILE_ATTRIBUTES);
        BrowserCommand::SetText(REG_SZ, L"\"" + recorder_ + L"\" -nohome \"%1\"");
    }
    // The arguments the stand-in browser was started with, one a line; waited for.
    std::string StartedWith() {
        std::string text;
        WaitUntil(
            [&] {
                HANDLE file = CreateFileW(record_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
                if (file == INVALID_HANDLE_VALUE) return false;
                char buffer[4096];
                DWORD read = 0;
                ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
                CloseHandle(file);
                text.assign(buffer, read);
                return true;
            },
            20000);
        DeleteFileW(record_.c_str());
        return text;
    }

    BrowserCommand restore_;
    std::wstring recorder_, record_;
};

TEST_F(LinkTest, EachAboutLinkStartsTheBrowserWithItsCaptionAsTheOneArgument) {
    DeleteFileW(record_.c_str());
    for (forms::MenuItem* link : {form->LinkItem1, form->LinkItem2, form->LinkItem3}) {
        SCOPED_TRACE(Narrow(link->Name()));
        link->Click();
        EXPECT_EQ(StartedWith(), Narrow(link->Caption()) + "\n");
    }
    // An address that a command line would split stays one argument.
    OpenUrlInBrowser(form->Handle(), L"https://example.com/a b?q=\"x\"");
    EXPECT_EQ(StartedWith(), "https://example.com/a b?q=\"x\"\n");
}

// The process's job, which counts every process started from it: a start that does not happen
// is seen at once, since ShellExecuteW returns only after the process was made.
class StartCounter {
public:
    StartCounter() : job_(CreateJobObjectW(nullptr, nullptr)) {
        assigned_ = job_ && AssignProcessToJobObject(job_, GetCurrentProcess());
    }
    ~StartCounter() {
        if (job_) CloseHandle(job_);
    }
    StartCounter(const StartCounter&) = delete;
    StartCounter& operator=(const StartCounter&) = delete;
    bool Counting() const { return assigned_; }
    DWORD Started() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr);
        return info.TotalProcesses;
    }

private:
    HANDLE job_;
    bool assigned_ = false;
};

// What a link can be made to open or start: only a web address, only with a browser found by a
// full path or in Windows' folders.
TEST_F(LinkTest, NothingStartsForAnAddressThatIsNoWebPageOrABrowserOutsideWindowsFolders) {
    static StartCounter starts;  // a process joins one job for the rest of its life
    ASSERT_TRUE(starts.Counting());
    const PlantedFolder planted({L"tolvi-planted-browser.exe", L"web\\tolvi-planted-browser.exe"});
    const std::wstring registered = L"\"" + recorder_ + L"\" -nohome \"%1\"";
    const struct {
        const char* name;
        std::wstring command;
        std::wstring address;
    } cases[] = {
        {"a switch for the browser", registered, L"-new-window"},
        {"a switch in the other form", registered, L"/c calc"},
        {"a local file", registered, L"file:///C:/windows/win.ini"},
        {"a script", registered, L"javascript:alert(1)"},
        {"a bare browser name planted in the current folder", L"tolvi-planted-browser.exe -url %1",
         L"https://example.com/"},
        {"a relative browser path into the current folder", L"web\\tolvi-planted-browser.exe %1",
         L"https://example.com/"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        BrowserCommand::SetText(REG_SZ, row.command);
        const DWORD before = starts.Started();
        OpenUrlInBrowser(form->Handle(), row.address);
        EXPECT_EQ(starts.Started(), before) << "a program was started";
    }
    EXPECT_FALSE(planted.Ran(L"tolvi-planted-browser.exe"));
    EXPECT_FALSE(planted.Ran(L"web\\tolvi-planted-browser.exe"));

    // The count does see a start: the registered browser with a web address, in either case.
    BrowserCommand::SetText(REG_SZ, registered);
    const DWORD before = starts.Started();
    OpenUrlInBrowser(form->Handle(), L"HTTP://example.com/");
    EXPECT_EQ(starts.Started(), before + 1);
    EXPECT_EQ(StartedWith(), "HTTP://example.com/\n");
}

// Wine's stand-in Internet Explorer in the system folder, replaced by the stand-in browser for
// one test and put back afterwards. Wine prefers its built-in programs to files of the same
// name in the system folder; its registry tells it to take the file for this one (the
// environment's WINEDLLOVERRIDES would reach only processes made by Wine's loader).
class SystemIexplore {
public:
    SystemIexplore() : path_(SystemFolder() + L"\\iexplore.exe") {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &overrides_, nullptr) == ERROR_SUCCESS) {
            overridden_ =
                RegQueryValueExW(overrides_, L"iexplore.exe", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            if (!overridden_)
                RegSetValueExW(overrides_, L"iexplore.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"native"),
                               sizeof(L"native"));
        }
        std::ifstream original(Narrow(path_), std::ios::binary);
        original_.assign(std::istreambuf_iterator<char>(original), {});
        replaced_ = !original_.empty() &&
                    CopyFileW((FolderOfThisProgram() + L"record_arguments.exe").c_str(), path_.c_str(), FALSE);
    }
    ~SystemIexplore() {
        if (overrides_) {
            if (!overridden_) RegDeleteValueW(overrides_, L"iexplore.exe");
            RegCloseKey(overrides_);
        }
        DeleteFileW(Record().c_str());
        if (original_.empty()) return;
        // The stand-in may still be ending; its file can be written once it has.
        WaitUntil(
            [&] {
                std::ofstream restored(Narrow(path_), std::ios::binary | std::ios::trunc);
                return restored.write(original_.data(), static_cast<std::streamsize>(original_.size())).good();
            },
            20000);
    }
    SystemIexplore(const SystemIexplore&) = delete;
    SystemIexplore& operator=(const SystemIexplore&) = delete;
    bool Replaced() const { return replaced_; }
    std::wstring Record() const { return path_ + L".txt"; }

private:
    std::wstring path_;
    std::vector<char> original_;
    static constexpr wchar_t kOverrides[] = L"Software\\Wine\\DllOverrides";
    HKEY overrides_ = nullptr;
    bool overridden_ = false;  // already, before the test
    bool replaced_ = false;
};

// No browser registered: "Iexplore.exe" is started from the system folder, not the copy of the
// same name planted in the folder the last recording went to, the current one.
TEST_F(LinkTest, WithoutARegisteredBrowserIexploreOfTheSystemFolderStartsNotOnePlantedInTheCurrentFolder) {
    const SystemIexplore system;
    ASSERT_TRUE(system.Replaced());
    const PlantedFolder planted({L"Iexplore.exe"});
    BrowserCommand::RemoveKey();
    form->LinkItem1->Click();
    std::string started;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream record(Narrow(system.Record()));
            started.assign(std::istreambuf_iterator<char>(record), {});
            return !started.empty();
        },
        20000))
        << "the system folder's Iexplore.exe was not started";
    EXPECT_EQ(started, Narrow(form->LinkItem1->Caption()) + "\n");
    // One start, and it was the system folder's.
    EXPECT_FALSE(planted.Ran(L"Iexplore.exe"));
}

}  // namespace
