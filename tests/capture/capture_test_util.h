// What the capture suites share: switching the registered device set (the "default" set is
// put back when the program ends), pumping messages while waiting, and reading an error's text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "com_helpers.h"
#include "capture/errors.h"
#include "tolvi_devices/registration.h"

namespace capture_test {

inline ::testing::AssertionResult RegisterSet(const std::wstring& name) {
    const HRESULT hr = tolvi::devices::RegisterFixtureSet(name, tolvi::devices::DllPathBesideModule());
    if (hr == S_OK) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "registering " << tolvi::test::Narrow(name) << ": "
                                         << tolvi::test::HrText(hr);
}

class RestoreDefaultSet : public ::testing::Environment {
public:
    void TearDown() override {
        tolvi::test::ComScope com;
        tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule());
    }
};

inline void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The text of the error that action raises, or "(no error)".
template <class Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const capture::Error& error) {
        return tolvi::test::Narrow(error.Text());
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace capture_test
