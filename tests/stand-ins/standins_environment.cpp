// COM for the test programs, and the stand-ins registered over Wine's own components. The
// prefix script registers them through the devices tool at every start; doing it here too
// lets a test program run on its own. Tests then only use the class identifiers.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

class StandInsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        wchar_t* slash = wcsrchr(path, L'\\');
        if (slash) wcscpy_s(slash + 1, MAX_PATH - (slash + 1 - path), L"tolvi-standins.dll");
        dll_ = LoadLibraryW(path);
        ASSERT_NE(dll_, nullptr) << "tolvi-standins.dll not found beside the test program";
        using Register = HRESULT(STDAPICALLTYPE*)();
        auto registerServer =
            reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(dll_, "DllRegisterServer")));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

private:
    HMODULE dll_ = nullptr;
};

const auto* const environment = testing::AddGlobalTestEnvironment(new StandInsEnvironment);

}  // namespace
