#pragma once
// Records what the application's error box would show, in place of the box. An error that the
// test did not take (TakeErrors) fails the test when the recorder goes. WhileShown, when set,
// runs as each error is shown: what a user sees and does while the box is open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "forms/application.h"

struct RecordedError {
    std::wstring Caption;
    std::wstring Text;
};

inline std::string Utf8(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

class ErrorRecorder {
public:
    ErrorRecorder() {
        forms::Application::Instance().SetErrorSink([this](const std::wstring& caption, const std::wstring& text) {
            errors_.push_back({caption, text});
            if (WhileShown) WhileShown(text);
        });
    }
    ~ErrorRecorder() {
        forms::Application::Instance().SetErrorSink({});
        for (const RecordedError& error : errors_) ADD_FAILURE() << "unexpected error box: " << Utf8(error.Text);
    }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    // The errors shown so far, which the test expected.
    std::vector<RecordedError> TakeErrors() { return std::exchange(errors_, {}); }

    std::function<void(const std::wstring& text)> WhileShown;

private:
    std::vector<RecordedError> errors_;
};
