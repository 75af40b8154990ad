#pragma once
// The video window component: DirectShow's standard video renderer, whose picture is shown
// inside an owner window (the picture control), fills its client area and passes mouse
// input on to it. Before the renderer is released the window is hidden and given back.
#include <windows.h>
#include <dshow.h>

#include "graph_component.h"

namespace capture {

class TVideoWindow : public TGraphComponent {
public:
    TVideoWindow(std::wstring name, HWND owner = nullptr) : TGraphComponent(std::move(name)), owner_(owner) {}

    void SetOwner(HWND owner) { owner_ = owner; }
    HWND Owner() const { return owner_; }

    // Fits the picture to the owner's client area; call it when the owner is resized. Where the
    // picture keeps its aspect, it is the largest picture of its own shape centred in that area
    // (the owner's background shows beside it); otherwise it fills the area.
    void UpdatePosition();
    void KeepPictureAspect(bool keep) { keep_aspect_ = keep; }
    // The renderer's IVideoWindow while the graph is active, null otherwise.
    IVideoWindow* VideoWindow() const;

protected:
    ComPtr<IBaseFilter> CreateFilterInstance() override;
    void BeforeRun() override;
    void BeforeRelease() override;

private:
    HWND owner_ = nullptr;
    bool keep_aspect_ = false;
};

}  // namespace capture
