#include "floor_graph.h"

#include <uuids.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "capture/file_output.h"
#include "filterkit/timeline.h"

namespace bench {

namespace {

struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const {
        if (!type) return;
        if (type->cbFormat) CoTaskMemFree(type->pbFormat);
        if (type->pUnk) type->pUnk->Release();
        CoTaskMemFree(type);
    }
};
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

template <class T>
ComPtr<T> Create(const CLSID& clsid, const IID& iid) {
    ComPtr<T> object;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

// Sets the format at position index of the stream config that builder finds on source's
// capture pin of the given major type.
HRESULT SetFormatAt(ICaptureGraphBuilder2* builder, IBaseFilter* source, const GUID& major, int index) {
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &major, source, IID_IAMStreamConfig,
                                        reinterpret_cast<void**>(config.GetAddressOf()));
    if (FAILED(hr)) return hr;
    int count = 0, size = 0;
    if (FAILED(hr = config->GetNumberOfCapabilities(&count, &size))) return hr;
    if (index < 0 || index >= count) return E_INVALIDARG;
    std::vector<BYTE> caps(static_cast<size_t>(size));
    AM_MEDIA_TYPE* raw = nullptr;
    if (FAILED(hr = config->GetStreamCaps(index, &raw, caps.data()))) return hr;
    const MediaTypePtr type(raw);
    return config->SetFormat(type.get());
}

template <class T>
ComPtr<T> Query(IUnknown* object, const IID& iid) {
    ComPtr<T> result;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

bool Succeeded(HRESULT hr, const char* step) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "floor: %s failed (0x%08lx)\n", step, static_cast<unsigned long>(hr));
    return false;
}

LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ComPtr<IBaseFilter> OpenFirstDevice(const CLSID& category) {
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> moniker;
    ComPtr<IBaseFilter> device;
    if (!devices || devices->CreateClassEnumerator(category, &monikers, 0) != S_OK ||
        monikers->Next(1, &moniker, nullptr) != S_OK)
        return nullptr;
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(device.GetAddressOf()));
    return device;
}

FloorWindow::FloorWindow(int width, int height, const wchar_t* title, bool atRightEdge) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FloorWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"TolviBenchFloor";
    RegisterClassW(&wc);  // fails harmlessly when registered already
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const int frameWidth = frame.right - frame.left;
    const int left = atRightEdge ? GetSystemMetrics(SM_CXSCREEN) - frameWidth : 20;
    window_ = CreateWindowW(wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, 20, frameWidth,
                            frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
    // Beside the program, the floor leaves the activation where it is: the program, driven from
    // outside by its menus, keeps the keyboard.
    ShowWindow(window_, atRightEdge ? SW_SHOWNOACTIVATE : SW_SHOW);
}

FloorWindow::~FloorWindow() {
    if (window_) DestroyWindow(window_);
}

FloorGraph::~FloorGraph() {
    Stop();
    if (video_) {
        // Under Wine giving the renderer's window back makes it the foreground window; the
        // window in front before (Tolvi's, beside which the floor runs) gets it back.
        const HWND front = GetForegroundWindow();
        video_->put_Visible(OAFALSE);
        video_->put_Owner(0);
        if (front && GetForegroundWindow() != front) SetForegroundWindow(front);
    }
}

bool FloorGraph::Build(HWND window, int width, int height, int videoFormat, const wchar_t* file) {
    graph_ = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    builder_ = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    auto renderer = Create<IBaseFilter>(CLSID_VideoRenderer, IID_IBaseFilter);
    ComPtr<IBaseFilter> camera = OpenFirstDevice(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> microphone = file ? OpenFirstDevice(CLSID_AudioInputDeviceCategory) : nullptr;
    if (!graph_ || !builder_ || !renderer || !camera || (file && !microphone)) {
        std::fprintf(stderr, "floor: the graph's filters or devices cannot be made\n");
        return false;
    }
    if (!Succeeded(builder_->SetFiltergraph(graph_.Get()), "SetFiltergraph") ||
        !Succeeded(graph_->AddFilter(renderer.Get(), L"Renderer"), "adding the renderer") ||
        !Succeeded(graph_->AddFilter(camera.Get(), L"Camera"), "adding the camera") ||
        (microphone && !Succeeded(graph_->AddFilter(microphone.Get(), L"Microphone"), "adding the microphone")))
        return false;
    timeline::Mark("devices enumerated");
    if (videoFormat >= 0 &&
        !Succeeded(SetFormatAt(builder_.Get(), camera.Get(), MEDIATYPE_Video, videoFormat), "the picture format"))
        return false;
    if (microphone && !Succeeded(SetFormatAt(builder_.Get(), microphone.Get(), MEDIATYPE_Audio, 0), "the sound format"))
        return false;

    capture::FileOutput output;
    if (file && !Succeeded(capture::SetOutputFileName(builder_.Get(), MEDIASUBTYPE_Avi, file, output,
                                                      capture::FileMode::Overwrite),
                           "the file output"))
        return false;
    if (!Succeeded(builder_->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, camera.Get(), nullptr, renderer.Get()),
                   "the preview stream"))
        return false;
    if (file &&
        (!Succeeded(
             builder_->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, camera.Get(), nullptr, output.Multiplexer.Get()),
             "the picture to record") ||
         !Succeeded(builder_->RenderStream(nullptr, nullptr, microphone.Get(), nullptr, output.Multiplexer.Get()),
                    "the sound to record")))
        return false;

    video_ = Query<IVideoWindow>(renderer.Get(), IID_IVideoWindow);
    control_ = Query<IMediaControl>(graph_.Get(), IID_IMediaControl);
    if (!video_ || !control_) return false;
    video_->put_Owner(reinterpret_cast<OAHWND>(window));
    video_->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    video_->SetWindowPosition(0, 0, width, height);
    video_->put_Visible(OATRUE);
    timeline::Mark("graph built");
    return true;
}

bool FloorGraph::Run() {
    if (!control_) return false;
    timeline::Mark("Run called");
    const bool ran = Succeeded(control_->Run(), "Run");
    timeline::Mark("Run returned");
    return ran;
}

void FloorGraph::Stop() {
    if (control_) control_->Stop();
}

LONGLONG FloorGraph::Position() const {
    LONGLONG position = 0;
    if (auto seeking = Query<IMediaSeeking>(graph_.Get(), IID_IMediaSeeking)) seeking->GetCurrentPosition(&position);
    return position;
}

}  // namespace bench
