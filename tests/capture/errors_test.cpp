// The texts of the errors the capture components raise.
#include <gtest/gtest.h>

#include <dshow.h>

#include "capture/errors.h"
#include "capture_test_util.h"

using namespace capture_test;

namespace {

TEST(Errors, FailedCallsRaiseTheSystemsTextAndTheCodeOthersNothing) {
    struct Case {
        HRESULT hr;
        const char* code;
    };
    const Case failures[] = {
        {E_FAIL, " ($80004005)."},
        {E_NOINTERFACE, " ($80004002)."},
        {E_OUTOFMEMORY, " ($8007000e)."},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), " ($80070002)."},
        {VFW_E_NOT_CONNECTED, " ($80040209)."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.code);
        const std::string text = ErrorOf([&] { capture::Check(c.hr); });
        const std::string system = tolvi::test::Narrow(capture::ErrorText(c.hr));
        EXPECT_EQ(text, system);
        ASSERT_GE(text.size(), strlen(c.code));
        EXPECT_EQ(text.substr(text.size() - strlen(c.code)), c.code);
    }
    // The system's own words ("Unspecified error" on Windows, "Call failed." under Wine).
    wchar_t system[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(E_FAIL), 0, system, 256, nullptr);
    std::wstring text(system, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ErrorOf([] { capture::Check(E_FAIL); }), tolvi::test::Narrow(text) + " ($80004005).");
    for (HRESULT success : {S_OK, S_FALSE, VFW_S_NOPREVIEWPIN})
        EXPECT_EQ(ErrorOf([&] { capture::Check(success); }), "(no error)");
}

TEST(Errors, MissingInterfacesAndBadIndexesHaveTheirOwnTexts) {
    EXPECT_EQ(ErrorOf([] { capture::QueryInterface<IPin>(nullptr, IID_IPin); }), "Interface not supported");
    EXPECT_EQ(ErrorOf([] { capture::ThrowInterfaceNotSupported(); }), "Interface not supported");
    EXPECT_EQ(ErrorOf([] { capture::ThrowListIndexOutOfBounds(7); }), "List index out of bounds (7)");
    EXPECT_EQ(ErrorOf([] { capture::ThrowListIndexOutOfBounds(-1); }), "List index out of bounds (-1)");
}

}  // namespace
