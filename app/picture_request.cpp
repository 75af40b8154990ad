#include "picture_request.h"

#include <optional>

#include "forms/error.h"
#include "forms/form.h"
#include "forms/format.h"
#include "media/picture/png_file.h"

namespace app {

namespace {

// How long the request waits for the camera's next frame.
constexpr UINT kFrameWaitMs = 2000;

}  // namespace

PictureRequest::PictureRequest(forms::Form& form) : form_(form) {
    wait_.SetInterval(kFrameWaitMs);
    wait_.OnTimer = [this] { NotArrived(); };
    form_.AddMessageHandler(kArrivedMessage, [this](const forms::Message&) -> forms::MessageResult {
        Arrived();
        return 0;
    });
}

void PictureRequest::Ask(std::wstring file, tolvi::media::PreviewMirror& mirror) {
    const HWND window = form_.Handle();
    file_ = std::move(file);
    frame_ = mirror.RequestFrame([window] { PostMessageW(window, kArrivedMessage, 0, 0); });
    wait_.SetEnabled(false);  // the wait starts again
    wait_.SetEnabled(true);
}

void PictureRequest::End() {
    wait_.SetEnabled(false);
    file_.clear();
    frame_.reset();
}

// The frame came (a message left over from a request since replaced finds nothing to take).
void PictureRequest::Arrived() {
    if (!frame_) return;
    std::optional<tolvi::media::CapturedFrame> frame = frame_->Take();
    if (!frame) return;
    const std::wstring file = file_;
    End();
    tolvi::media::WritePictureFile(file, *frame);
}

void PictureRequest::NotArrived() {
    if (!frame_) return;
    const std::wstring file = file_;
    End();
    ThrowNoPictureCame(file);
}

void ThrowNoPictureCame(const std::wstring& file) {
    throw forms::Error(forms::Format(L"Cannot save the picture to %s: no picture came from the camera", file));
}

}  // namespace app
