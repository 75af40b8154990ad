// The browser command read from the registry: the text of the value (expanded when it is
// REG_EXPAND_SZ) and the executable taken from it; a value of another type is an error.
#include <gtest/gtest.h>

#include <string>

#include "browser_command.h"
#include "browser_launcher.h"
#include "forms/error.h"

using namespace app;

using namespace browser_test;

namespace {

std::wstring Expanded(const wchar_t* text) {
    wchar_t expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsW(text, expanded, MAX_PATH);
    return expanded;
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

}  // namespace
