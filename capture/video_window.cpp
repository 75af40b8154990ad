#include "video_window.h"

#include <uuids.h>

namespace capture {

namespace {

bool InputConnected(IBaseFilter* renderer) {
    ComPtr<IEnumPins> pins;
    if (FAILED(renderer->EnumPins(&pins)) || !pins) return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pin) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) return true;
    }
    return false;
}

}  // namespace

ComPtr<IBaseFilter> TVideoWindow::CreateFilterInstance() {
    ComPtr<IBaseFilter> renderer;
    if (FAILED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(renderer.GetAddressOf()))))
        renderer.Reset();
    return renderer;
}

IVideoWindow* TVideoWindow::VideoWindow() const {
    if (!HasFilterInstance()) return nullptr;
    ComPtr<IVideoWindow> window;
    QueryBaseFilter()->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window.GetAddressOf()));
    return window.Get();  // the renderer keeps its own reference while it lives
}

void TVideoWindow::UpdatePosition() {
    IVideoWindow* window = VideoWindow();
    RECT client{};
    if (!window || !owner_ || !GetClientRect(owner_, &client)) return;
    const long width = client.right - client.left, height = client.bottom - client.top;
    long pictureWidth = 0, pictureHeight = 0;
    ComPtr<IBasicVideo> video;
    if (!keep_aspect_ || width <= 0 || height <= 0 ||
        FAILED(QueryBaseFilter()->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(video.GetAddressOf()))) ||
        FAILED(video->GetVideoSize(&pictureWidth, &pictureHeight)) || pictureWidth <= 0 || pictureHeight <= 0) {
        window->SetWindowPosition(0, 0, width, height);
        return;
    }
    // The side that limits the picture fills the area; the other is cut to the picture's shape
    // (in 64 bits: the sizes are the renderer's word).
    long fitWidth = width, fitHeight = static_cast<long>(static_cast<long long>(width) * pictureHeight / pictureWidth);
    if (fitHeight > height) {
        fitHeight = height;
        fitWidth = static_cast<long>(static_cast<long long>(height) * pictureWidth / pictureHeight);
    }
    window->SetWindowPosition((width - fitWidth) / 2, (height - fitHeight) / 2, fitWidth, fitHeight);
}

void TVideoWindow::BeforeRun() {
    // An unconnected renderer has no picture to show.
    IVideoWindow* window = VideoWindow();
    if (!window || !owner_ || !InputConnected(QueryBaseFilter())) return;
    window->put_Owner(reinterpret_cast<OAHWND>(owner_));
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    window->put_MessageDrain(reinterpret_cast<OAHWND>(owner_));
    UpdatePosition();
    window->put_Visible(OATRUE);
}

void TVideoWindow::BeforeRelease() {
    // Giving the renderer's window back may make it, hidden, the active window (Wine's
    // SetParent activates a window that becomes top-level); destroyed with the renderer it
    // would then hand the activation to whatever window comes next, another program's as
    // likely as ours. The owner's top-level window takes it back at once, while this thread
    // still holds the foreground, so the activation never leaves the program.
    const HWND top_level = owner_ ? GetAncestor(owner_, GA_ROOT) : nullptr;
    const bool top_level_was_active = top_level && GetActiveWindow() == top_level;
    if (IVideoWindow* window = VideoWindow()) {
        window->put_Visible(OAFALSE);
        window->put_Owner(0);
    }
    if (top_level_was_active && GetActiveWindow() != top_level) SetActiveWindow(top_level);
}

}  // namespace capture
