// What the capture suites share: switching the registered device set (the "default" set is
// put back when the program ends), pumping messages while waiting, and reading an error's text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "com_helpers.h"
#include "capture/errors.h"
#include "device_set.h"
#include "error_text.h"
#include "message_pump.h"

namespace capture_test {

using tolvi::test::PumpFor;
using tolvi::test::RegisterSet;
using tolvi::test::RestoreDefaultSet;

// The text of the error that action raises, or "(no error)".
template <class Action>
std::string ErrorOf(Action&& action) {
    return tolvi::test::ErrorTextOf<capture::Error>(std::forward<Action>(action));
}

}  // namespace capture_test
