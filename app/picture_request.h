#pragma once
// Save Picture's request: the mirror filter is asked for the camera's next frame and nothing
// waits for it on the window's thread. The filter's streaming thread posts a message once the
// frame is there, and the window writes it as PNG to the file asked for, at the camera's size
// and as the camera sees it (not mirrored). When no frame came within 2 s (a graph released
// meanwhile, a camera that stopped), the request ends with an error naming the file.
#include <windows.h>

#include <memory>
#include <string>

#include "forms/timer.h"
#include "media/filters/preview_mirror.h"

namespace forms {
class Form;
}

namespace app {

class PictureRequest {
public:
    // Requests of form's window, which is told when a frame has come.
    explicit PictureRequest(forms::Form& form);
    PictureRequest(const PictureRequest&) = delete;
    PictureRequest& operator=(const PictureRequest&) = delete;

    // Asks mirror for its next frame, to be written to file; a request under way is replaced.
    void Ask(std::wstring file, tolvi::media::PreviewMirror& mirror);
    // A frame is asked for and has not been written yet.
    bool Awaiting() const { return frame_ != nullptr; }
    // Forgets the request (a frame that comes later finds nothing to take).
    void End();

private:
    static constexpr UINT kArrivedMessage = WM_USER + 2;
    void Arrived();
    void NotArrived();

    forms::Form& form_;
    std::wstring file_;
    std::shared_ptr<tolvi::media::FrameRequest> frame_;
    forms::Timer wait_;
};

// The error of a picture that could not be taken: no frame came from the camera.
[[noreturn]] void ThrowNoPictureCame(const std::wstring& file);

}  // namespace app
