#pragma once
// The browser command in this Wine prefix's registry
// (HKEY_CLASSES_ROOT\htmlfile\shell\open\command), set by a test and put back afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace browser_test {

inline constexpr wchar_t kCommandKey[] = L"htmlfile\\shell\\open\\command";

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

inline std::string Narrow(const std::wstring& text) {
    std::string narrow(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

}  // namespace browser_test
