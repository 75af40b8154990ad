#pragma once
// The floor of the benchmarks: the least a program can do for the same picture and the same
// recording. A graph built directly with the capture graph builder on the first camera (and,
// when recording, the first microphone), its preview in a plain window of the program's
// picture size, the recording through the same AVI multiplexer and file writer the program
// gets.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

namespace bench {

using Microsoft::WRL::ComPtr;

// The first device the system device enumerator lists in category, bound; empty when none.
ComPtr<IBaseFilter> OpenFirstDevice(const CLSID& category);

// A top-level window with a black client area of the given size. Closing it (WM_CLOSE) posts
// WM_QUIT, so a process can wait for it with a plain message loop.
class FloorWindow {
public:
    // At the screen's top left, or at its right edge (beside another program's window).
    FloorWindow(int width, int height, const wchar_t* title, bool atRightEdge = false);
    ~FloorWindow();
    FloorWindow(const FloorWindow&) = delete;
    FloorWindow& operator=(const FloorWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

class FloorGraph {
public:
    FloorGraph() = default;
    ~FloorGraph();
    FloorGraph(const FloorGraph&) = delete;
    FloorGraph& operator=(const FloorGraph&) = delete;

    // Camera (its format: position in its format list, or -1 for the camera's first) previewed
    // in window; with a file, also its capture stream and the first microphone's sound (its
    // first format) recorded into it. Ready to run; the failing step is printed to stderr.
    bool Build(HWND window, int width, int height, int videoFormat, const wchar_t* file);
    bool Run();
    void Stop();
    // The graph's position (100 ns units), 0 when unknown.
    LONGLONG Position() const;

private:
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IMediaControl> control_;
    ComPtr<IVideoWindow> video_;
};

}  // namespace bench
