// The running graph's error events: a device lost or a stream aborted (a full disk, a device
// that stopped delivering). The graph is stopped as Stop does, so that a file being written is
// complete at once (while the error box is open, and also should the process die meanwhile),
// then the error is reported; the user can pick another device or start again. The graph is
// gone before the box opens, so nothing the user starts while it is open is stopped by it.
#include <optional>
#include <string>

#include "forms/guard.h"
#include "main_form.h"

namespace app {

namespace {

// The text to report for an error event; none for the other events.
std::optional<std::wstring> ErrorEventText(long code, LONG_PTR param1, LONG_PTR param2) {
    switch (code) {
        case EC_ERRORABORT:
        case EC_ERRORABORTEX:
        case EC_STREAM_ERROR_STOPPED:
            return capture::ErrorText(static_cast<HRESULT>(param1));
        case EC_DEVICE_LOST:
            // param2 is 0 when the device went away, 1 when it is back.
            if (param2 != 0) return std::nullopt;
            return capture::ErrorText(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
        default:
            return std::nullopt;
    }
}

}  // namespace

void TMainForm::CaptureGraphEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    const std::optional<std::wstring> text = ErrorEventText(code, param1, param2);
    if (!text) return;
    forms::Guarded([this] { Capture.Stop(pipeline::RecordingSession::Ending::GraphError); });
    forms::ReportUnhandledError(*text);
}

}  // namespace app
