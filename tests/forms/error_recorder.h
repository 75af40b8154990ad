#pragma once
// Records what the application's error box would show, in place of the box.
#include <string>
#include <vector>

#include "forms/application.h"

struct RecordedError {
    std::wstring caption;
    std::wstring text;
};

class ErrorRecorder {
public:
    ErrorRecorder() {
        forms::Application::Instance().SetErrorSink(
            [this](const std::wstring& caption, const std::wstring& text) { errors.push_back({caption, text}); });
    }
    ~ErrorRecorder() { forms::Application::Instance().SetErrorSink({}); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    std::vector<RecordedError> errors;
};
