// The executable's version record, icon and manifest, as Windows reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "app/web_links.h"

using namespace app;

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

// The manifest as Windows reads it from the executable (resource 1 of type RT_MANIFEST, the one
// that is applied when the process is made).
std::string ManifestOfTolvi() {
    const std::wstring exe = BesideThisProgram(L"Tolvi.exe");
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::string text;
    if (HRSRC found = FindResourceW(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST)) {
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        if (data) text.assign(data, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// The text of the first element of that name, "" when there is none.
std::string ElementText(const std::string& xml, const std::string& name) {
    size_t open = xml.find("<" + name);
    // Not a longer name that begins with this one ("dpiAware" in "dpiAwareness").
    while (open != std::string::npos && xml.find_first_of(" >", open) != open + name.size() + 1)
        open = xml.find("<" + name, open + 1);
    if (open == std::string::npos) return {};
    const size_t start = xml.find('>', open);
    const size_t end = xml.find("</" + name + ">", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return xml.substr(start + 1, end - start - 1);
}

TEST(Resources, ManifestDeclaresTheWindowsVersionsAndPerMonitorDpiAwareness) {
    const std::string manifest = ManifestOfTolvi();
    ASSERT_FALSE(manifest.empty()) << "Tolvi.exe carries a manifest";
    const std::pair<const char*, const char*> versions[] = {
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    const std::string compatibility = ElementText(manifest, "compatibility");
    for (auto [version, id] : versions)
        EXPECT_NE(compatibility.find(std::string("<supportedOS Id=\"") + id + "\""), std::string::npos) << version;

    EXPECT_EQ(ElementText(manifest, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(ElementText(manifest, "dpiAware"), "true/pm");
    // The common controls of version 6, as before.
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

}  // namespace
