// The browser launcher against browser commands set in this Wine prefix's registry, and the
// About links starting a stand-in browser (record_arguments.exe) that notes what it was given.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser_launcher.h"
#include "forms/error.h"
#include "main_form_fixture.h"
#include "process.h"

namespace {

constexpr wchar_t kCommandKey[] = L"htmlfile\\shell\\open\\command";

// Sets the browser command for the test and puts the prefix's own back afterwards.
class BrowserCommand {
public:
    BrowserCommand() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(key, nullptr, nullptr, &originalType_, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            RegQueryValueExW(key, nullptr, nullptr, &originalType_, data.data(), &size);
            original_ = std::move(data);
        }
        RegCloseKey(key);
    }
    ~BrowserCommand() {
        if (original_)
            Set(originalType_, original_->data(), static_cast<DWORD>(original_->size()));
        else
            RemoveKey();
    }
    BrowserCommand(const BrowserCommand&) = delete;
    BrowserCommand& operator=(const BrowserCommand&) = delete;

    static void Set(DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetText(DWORD type, const std::wstring& text) {
        Set(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static void RemoveKey() { RegDeleteKeyW(HKEY_CLASSES_ROOT, kCommandKey); }

private:
    DWORD originalType_ = REG_NONE;
    std::optional<std::vector<BYTE>> original_;
};

std::wstring Expanded(const wchar_t* text) {
    wchar_t expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsW(text, expanded, MAX_PATH);
    return expanded;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

enum class Stored { Text, Expandable, Empty, NoKey };

TEST(BrowserLauncher, BrowserPathFromTheRegisteredCommand) {
    const BrowserCommand restore;
    using enum Stored;
    const struct {
        const char* name;
        Stored kind;
        const wchar_t* command;
        std::wstring path;
    } cases[] = {
        {"quoted path with options", Text, LR"("C:\Program Files\Web\browse.exe" -osint -url "%1")",
         LR"(C:\Program Files\Web\browse.exe)"},
        {"unquoted path with spaces", Text, LR"(C:\Program Files\Web\Browse.EXE -url %1)",
         LR"(C:\Program Files\Web\Browse.EXE)"},
        {"unquoted, no .exe", Text, L"browse %1", L"browse"},
        {"one double quote", Text, LR"("C:\Web\browse.exe %1)", LR"(C:\Web\browse.exe)"},
        {"expandable", Expandable, LR"("%SystemRoot%\system32\browse.exe" "%1")",
         Expanded(LR"(%SystemRoot%\system32\browse.exe)")},
        {"empty quotes", Text, LR"("" %1)", L"Iexplore.exe"},
        {"empty value", Empty, L"", L"Iexplore.exe"},
        {"missing key", NoKey, nullptr, L"Iexplore.exe"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        switch (row.kind) {
            case Text:
                BrowserCommand::SetText(REG_SZ, row.command);
                break;
            case Expandable:
                BrowserCommand::SetText(REG_EXPAND_SZ, row.command);
                break;
            case Empty:
                BrowserCommand::Set(REG_SZ, L"", 0);
                break;
            case NoKey:
                BrowserCommand::RemoveKey();
                break;
        }
        EXPECT_EQ(Narrow(DefaultBrowserPath()), Narrow(row.path));
    }
}

TEST(BrowserLauncher, CommandOfAnotherTypeIsAnErrorThatOpeningALinkSwallows) {
    const BrowserCommand restore;
    const DWORD number = 1;
    BrowserCommand::Set(REG_DWORD, &number, sizeof(number));
    EXPECT_THROW(DefaultBrowserPath(), forms::Error);
    EXPECT_NO_THROW(OpenUrlInBrowser(nullptr, L"https://example.com/"));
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

}  // namespace
