// The virtual devices' fixture sets (devices/README.md): registering the set a test needs, and
// the "default" set put back when the program ends, the one the run command expects.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "com_helpers.h"
#include "tolvi_devices/registration.h"

namespace tolvi::test {

inline ::testing::AssertionResult RegisterSet(const std::wstring& name) {
    const HRESULT hr = devices::RegisterFixtureSet(name, devices::DllPathBesideModule());
    if (hr == S_OK) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "registering " << Narrow(name) << ": " << HrText(hr);
}

// A global test environment: registers "default" again when the program's tests end.
class RestoreDefaultSet : public ::testing::Environment {
public:
    void TearDown() override {
        ComScope com;
        devices::RegisterFixtureSet(L"default", devices::DllPathBesideModule());
    }
};

}  // namespace tolvi::test
