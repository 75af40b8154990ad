#pragma once
// The next frame the preview mirror hands over, waited for by a test: the request is made, the
// thread's messages are handled until the mirror fills it or the limit passes.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>

#include "media/filters/preview_mirror.h"

namespace tolvi::test {

inline std::optional<tolvi::media::CapturedFrame> NextFrameOf(tolvi::media::PreviewMirror& mirror, DWORD limitMs) {
    auto came = std::make_shared<std::atomic<bool>>(false);
    const auto request = mirror.RequestFrame([came] { *came = true; });
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (!*came && GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    mirror.CancelFrameRequest();
    return request->Take();
}

}  // namespace tolvi::test
