#pragma once
// Every dispatch from Windows into the program (menu command, timer tick, window message,
// creation and destruction handler) runs through Guarded: an error it raises ends that
// dispatch, is shown in the application's error box, and the program goes on.
// Exceptions never cross a Win32 callback.
#include <exception>
#include <new>
#include <string>

#include "error.h"

namespace forms {

// Shows the text of an error that no handler dealt with (application.cpp).
void ReportUnhandledError(const std::wstring& text);

template <class Action>
void Guarded(Action&& action) noexcept {
    try {
        action();
    } catch (const Error& error) {
        ReportUnhandledError(error.Text());
    } catch (const std::bad_alloc&) {
        ReportUnhandledError(L"Out of memory");
    } catch (const std::exception& error) {
        ReportUnhandledError(TextOfError(error));
    } catch (...) {
        ReportUnhandledError(L"Unknown error");
    }
}

}  // namespace forms
