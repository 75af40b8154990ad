#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include <windows.h>

#include "forms/error.h"
#include "forms/format.h"

namespace {

TEST(Format, GivesTheSameTextOnEveryCompiler) {
    const std::wstring longName(300, L'摄');
    const std::wstring path = L"C:\\录像\\20240101120000.avi";
    struct Case {
        std::wstring got;
        std::wstring want;
    };
    const Case cases[] = {
        {forms::Format(L"List index out of bounds (%d)", 3), L"List index out of bounds (3)"},
        {forms::Format(L"Time:%d:%d:%d:%d", 0, 1, 2, 345), L"Time:0:1:2:345"},
        {forms::Format(L"%d%d%d%d%d%d%d", 2024, 1, 31, 9, 5, 7, 0), L"20241319570"},
        {forms::Format(L"%d %d", INT_MIN, LLONG_MIN), L"-2147483648 -9223372036854775808"},
        {forms::Format(L"%u %x %X", UINT_MAX, 255u, 0xabcdu), L"4294967295 ff ABCD"},
        // An HRESULT is a signed 32-bit number: shown as the unsigned value of its own width.
        {forms::Format(L" ($%x).", static_cast<HRESULT>(E_FAIL)), L" ($80004005)."},
        {forms::Format(L"pid %x", static_cast<DWORD>(0x1f4)), L"pid 1f4"},
        {forms::Format(L"%08x|%-4d|%4d|%04d|%.3d", 0x2au, 7, 7, -7, 5), L"0000002a|7   |   7|-007|005"},
        // Wide text, whole, with %s and %ls alike; a precision cuts it.
        {forms::Format(L"%s", L"USB Camera"), L"USB Camera"},
        {forms::Format(L"%ls", longName), longName},
        {forms::Format(L" Capture:%s", path), L" Capture:" + path},
        {forms::Format(L"%.255ls", longName), longName.substr(0, 255)},
        {forms::Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {forms::Format(L"100%% %c", L'宋'), L"100% 宋"},
        {forms::Format(L"%ld %lld %zu %I64u", 1L, 2LL, size_t{3}, 4ULL), L"1 2 3 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

    const std::wstring pointer = forms::Format(L"FilterGraph %p pid %x", reinterpret_cast<void*>(0xbeef), 10);
    EXPECT_EQ(pointer, L"FilterGraph " + std::wstring(2 * sizeof(void*) - 4, L'0') + L"BEEF pid a");
}

TEST(Format, RefusesArgumentsThatDoNotFitTheirConversions) {
    const auto refuses = [](auto format) {
        try {
            format();
        } catch (const forms::Error&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refuses([] { return forms::Format(L"%d"); })) << "too few";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%d", 1, 2); })) << "too many";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%d", L"text"); })) << "text for a number";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%s", 5); })) << "a number for text";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%p", 5); })) << "a number for a pointer";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%y", 5); })) << "unknown conversion";
    EXPECT_TRUE(refuses([] { return forms::Format(L"%", 5); })) << "cut off";
}

}  // namespace
