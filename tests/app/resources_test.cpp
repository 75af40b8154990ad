// The executable's version record and icon, as Windows reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "app/web_links.h"

namespace {

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

TEST(Resources, VersionRecordNamesTolviOneZeroInChinesePrc) {
    const std::wstring exe = BesideThisProgram(L"Tolvi.exe");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> record(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, record.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(translation->language, 0x0804);
    EXPECT_EQ(translation->codePage, 936);

    const std::pair<const wchar_t*, const wchar_t*> fields[] = {
        {L"FileDescription", L"Tolvi"},
        {L"InternalName", L"Tolvi"},
        {L"OriginalFilename", L"Tolvi"},
        {L"ProductName", L"Tolvi"},
        {L"LegalTrademarks", L"Tolvi"},
        {L"FileVersion", L"1.0.0.0"},
        {L"ProductVersion", L"1.0.0.0"},
        // The web fields give the first address of the About menu.
        {L"CompanyName", kLinkItem1Address},
        {L"LegalCopyright", kLinkItem1Address},
        {L"Comments", kLinkItem1Address},
    };
    for (auto [field, value] : fields) {
        wchar_t* text = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080403a8\\") + field;
        ASSERT_TRUE(VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            << std::string(field, field + wcslen(field));
        EXPECT_STREQ(text, value);
    }
}

TEST(Resources, MainIconIs32By32In16Colours) {
    const std::wstring exe = BesideThisProgram(L"Tolvi.exe");
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(directory, nullptr);
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    EXPECT_EQ(count, 1);
    const BYTE* entry = directory + 6;  // width, height, colour count, reserved, planes, bit count...
    EXPECT_EQ(entry[0], 32);
    EXPECT_EQ(entry[1], 32);
    EXPECT_EQ(entry[2], 16);
    FreeLibrary(module);
}

}  // namespace
