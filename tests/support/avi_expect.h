#pragma once
// A test's AVI file read by the AVI checker (tests/support/avi_check.py): its
// structure always, and whatever the options ask.
#include "unix_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void ExpectAviPasses(const std::wstring& path, const std::vector<std::string>& options) {
    const auto result = tolvi::test::CheckAvi(path, options);
    ASSERT_TRUE(result.ran) << "the AVI checker did not run";
    EXPECT_EQ(result.exit_code, 0) << result.output;
}
