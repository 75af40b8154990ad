// The text of the error an action raises, for comparing with what the user is shown.
#pragma once

#include <exception>
#include <string>

#include "com_helpers.h"

namespace tolvi::test {

// The Text() of the ErrorType that action raises (in UTF-8), what() of any other exception,
// or "(no error)".
template <class ErrorType, class Action>
std::string ErrorTextOf(Action&& action) {
    try {
        action();
    } catch (const ErrorType& error) {
        return Narrow(error.Text());
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace tolvi::test
