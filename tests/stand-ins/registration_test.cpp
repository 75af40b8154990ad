// The registration exports: ours over Wine's, and Wine's values given back exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include <dshow.h>
#include <uuids.h>

#include <string>

namespace {

std::wstring readServer(const wchar_t* clsid, const wchar_t* value) {
    const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
        return L"(no key)";
    wchar_t data[MAX_PATH] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    const LSTATUS status = RegQueryValueExW(handle, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? data : L"(no value)";
}

using Export = HRESULT(STDAPICALLTYPE*)();

Export exportOf(const char* name) {
    return reinterpret_cast<Export>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"tolvi-standins.dll"), name)));
}

TEST(StandInRegistration, PointsTheSystemClassesAtUsAndGivesThemBack) {
    const wchar_t* const classes[] = {L"{E2510970-F137-11CE-8B67-00AA00A3F1A6}",   // AVI multiplexer
                                      L"{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"};  // file writer
    ASSERT_NE(exportOf("DllUnregisterServer"), nullptr);
    ASSERT_EQ(exportOf("DllUnregisterServer")(), S_OK);
    for (const wchar_t* clsid : classes) {
        SCOPED_TRACE(testing::Message() << clsid);
        EXPECT_EQ(readServer(clsid, nullptr), L"C:\\windows\\system32\\qcap.dll");
        EXPECT_EQ(readServer(clsid, L"ThreadingModel"), L"Both");
    }
    // The MJPEG Decompressor, which Wine lacks, is gone again.
    IUnknown* decompressor = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MjpegDec, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&decompressor)),
              REGDB_E_CLASSNOTREG);
    if (decompressor) decompressor->Release();

    ASSERT_EQ(exportOf("DllRegisterServer")(), S_OK);
    EXPECT_NE(readServer(L"{301056D0-6DFF-11D2-9EEB-006008039E37}", nullptr).find(L"tolvi-standins.dll"),
              std::wstring::npos);
    EXPECT_EQ(CoCreateInstance(CLSID_MjpegDec, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&decompressor)),
              S_OK);
    if (decompressor) decompressor->Release();
    for (const wchar_t* clsid : classes) {
        SCOPED_TRACE(testing::Message() << clsid);
        const std::wstring path = readServer(clsid, nullptr);
        EXPECT_NE(path.find(L"tolvi-standins.dll"), std::wstring::npos);
        EXPECT_EQ(readServer(clsid, L"ThreadingModel"), L"Both");
    }
}

}  // namespace
